#pragma once
// What a stage of the pair needs from the system it runs on: its arguments, standard input and
// output as plain bytes, and the pair's data files by their paths. One implementation per
// system (stage_system_posix.cc, stage_system_win32.cc), chosen by the build.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace tolmaro::ruseng {

// The stage's arguments after the program's name, in UTF-8. On Windows they come from the wide
// command line, so that a path holding characters outside the ANSI code page reaches the stage
// whole.
std::vector<std::string> StageArguments(int argc, char** argv);

// Makes standard input and output pass bytes as they are: on Windows their binary mode (in
// text mode LF would become CR LF and a 0x1A byte would end the input).
void UseBinaryStandardStreams();

// Up to `size` bytes of standard input: their number, 0 at its end, -1 on a failure. Waits only
// until some bytes are there (a pipe gives what it holds).
long ReadStandardInput(char* into, std::size_t size);

// Writes all of `data` to standard output; false on a failure.
bool WriteStandardOutput(const char* data, std::size_t size);

// Opens the file at a UTF-8 path for reading its bytes; null when it cannot. On Windows the
// path may use '\' or '/' and a drive letter, and may hold any character.
std::FILE* OpenForReading(const std::string& path);

}  // namespace tolmaro::ruseng
