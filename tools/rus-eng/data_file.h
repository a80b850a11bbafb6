#pragma once
// The pair's data files (share/tolmaro/rus-eng, the folder a stage is given as its argument):
// TAB-separated tables, one row a line; '#' starts a comment line; blank lines are skipped.
// A bad line stops the reader with "FILE:LINE: reason".
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolmaro::ruseng {

struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};  // what(): "FILE:LINE: reason" (or "FILE: cannot read")

struct Row {
  int line;                         // 1-based line number in the file
  std::vector<std::string> fields;  // as written (no trimming); empty fields kept
};

// The bytes of a file (opened by its UTF-8 path, OpenForReading); false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out);

// Every row of a table; throws DataError "FILE:LINE: ..." on a line with fewer than min_fields or
// more than max_fields fields, a field that is empty or not valid UTF-8, or on a file that cannot
// be read ("FILE: cannot read"). A trailing '\r' (a file saved on Windows) is dropped.
std::vector<Row> ReadTable(const std::string& path, std::size_t min_fields, std::size_t max_fields);

// The DataError of a row a caller finds wrong: "FILE:LINE: reason".
DataError RowError(const std::string& path, const Row& row, const std::string& reason);

// lists.tsv: "LIST<TAB>lemma" a line; the word classes the rules test. LIST names are UPPER_CASE
// (A-Z, 0-9, '_'); a lemma is matched as written (lemmas are lower case, multiword lemmas keep
// their blanks).
class WordLists {
 public:
  void Load(const std::string& path);  // throws DataError; adds to what is loaded
  bool Has(std::string_view list, std::string_view lemma) const;
  const std::vector<std::string>& Members(std::string_view list) const;  // empty if none
  std::vector<std::string> Names() const;                                // the lists, sorted

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> lists_;
};

// prepositions.tsv: "english<TAB>russian<TAB>case" a line: the Russian preposition that renders
// an English one and the case it governs (the generator's tag: nom, gen, dat, acc, ins, prp);
// several lines per English word in order of preference, the first the default; the same table
// read the other way gives the English for a Russian preposition with a case.
struct Preposition {
  std::string english;
  std::string russian;
  std::string grammatical_case;
  int line = 0;
};
std::vector<Preposition> LoadPrepositions(const std::string& path);  // throws DataError

// aspect.tsv: "imperfective<TAB>perfective" a line (written by the dictionary builder).
std::map<std::string, std::string, std::less<>> LoadAspectPartners(const std::string& path);

// The path of a file in the pair's data folder.
std::string DataPath(const std::string& folder, std::string_view file);

}  // namespace tolmaro::ruseng
