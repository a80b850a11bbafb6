#pragma once
// The engine's stream format as the stages of the rus-eng pair read and write it: lexical
// units ^...$ between blanks (plain text and [superblanks], which every stage passes on as
// they came), readings split at '/', a reading as a lemma and its <tags>. Backslash escapes are
// kept as they are inside units and blanks.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmaro::ruseng {

struct Token {
  bool unit = false;  // a lexical unit (text between ^ and $, without them); else a blank
  std::string text;
};

std::vector<Token> Tokenize(std::string_view stream);

// The parts of a unit between unescaped '/'.
std::vector<std::string> SplitReadings(std::string_view unit);

struct Reading {
  std::string lemma;              // escapes kept
  std::vector<std::string> tags;  // without < >
};
Reading ParseReading(std::string_view text);
std::string FormatReading(const Reading& reading);

// Text with the stream format's own characters escaped, and escapes undone.
std::string Escape(std::string_view text);
std::string Unescape(std::string_view text);

// The stage of the analysis that keeps, for every unit, only the readings of the lowest weight
// (<W:...> tags, lt-proc -W) and drops the weight tags. With surface_tags, every reading gets
// the word as written as its last tag, <sf:WORD> (before a '#' part), which the later stages
// carry to the transfer: it writes a word the dictionary lacks as the user wrote it.
std::string BestReadings(std::string_view stream, bool surface_tags = false);

// The main loop of a stage, on standard input and output as bytes: with "-z" among the stage's
// arguments (StageArguments), every NUL-ended block of input is processed and answered with the
// result and a NUL at once (the engine's null-flush mode); otherwise the whole input is
// processed at its end. Returns the exit code.
int RunStage(const std::vector<std::string>& args,
             const std::function<std::string(std::string_view)>& process);

}  // namespace tolmaro::ruseng
