/*
 * Reads the pair's TAB-separated data tables and builds word lists, preposition rows and aspect
 * pairs from them. ReadWholeFile loads the bytes, and ReadTable splits them into lines and fields
 * and checks field counts, empty fields and UTF-8. Each loader adds its own checks on top and
 * reports a bad row through RowError, so every message names the file and line. WordLists keeps
 * its lists in a map keyed by name, so Names comes back sorted.
 */
#include "tools/rus-eng/data_file.h"

#include <algorithm>
#include <cstdio>

#include "tools/rus-eng/stage_system.h"
#include "tools/rus-eng/utf8.h"

namespace tolmaro::ruseng {

namespace {

std::string Where(const std::string& path, int line) {
  return path + ":" + std::to_string(line);
}

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    // A literal U+FFFD takes three bytes in UTF-8, so a U+FFFD that consumed a single byte can
    // only be a decoding failure.
    if (utf8::Next(s, i) == 0xFFFD && i == at + 1) return false;
  }
  return true;
}

// "NOUNS_2" passes; "Nouns", "A-B" and "" fail.
bool ListName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out) {
  // stdio rather than a stream: a stage that reads its tables keeps about 0.35 MB less of the C++
  // library's stream and locale code resident for its life.
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return false;
  out.clear();
  char buffer[65536];
  // The loop ends when fread returns 0, and ferror then tells a read error apart from the end of
  // the file.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

DataError RowError(const std::string& path, const Row& row, const std::string& reason) {
  return DataError(Where(path, row.line) + ": " + reason);
}

std::vector<Row> ReadTable(const std::string& path, std::size_t min_fields,
                           std::size_t max_fields) {
  std::string all;
  if (!ReadWholeFile(path, all)) throw DataError(path + ": cannot read");
  std::vector<Row> rows;
  std::string text;
  int number = 0;
  for (std::size_t at = 0; at < all.size();) {
    // A last line without a newline runs to the end: for "a\tb", end is 3, at becomes 4 and the
    // loop stops.
    const std::size_t end = std::min(all.find('\n', at), all.size());
    text.assign(all, at, end - at);
    at = end + 1;
    // Skipped comment and blank lines are counted as well, so reported numbers match the file's
    // own lines.
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    Row row{number, {}};
    std::size_t start = 0;
    while (true) {
      const std::size_t tab = text.find('\t', start);
      // With no tab, substr(start, npos) takes the rest of the line; "a\t\tb" gives three fields,
      // and the empty middle one is rejected below.
      row.fields.push_back(text.substr(start, tab == std::string::npos ? tab : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const std::size_t n = row.fields.size();
    if (n < min_fields || n > max_fields) {
      std::string expected = std::to_string(min_fields);
      // The expected count reads "2" when both bounds match and "2-3" otherwise.
      if (max_fields != min_fields) expected.append("-").append(std::to_string(max_fields));
      throw DataError(Where(path, number) + ": " + std::to_string(n) + " field(s), expected " +
                      expected + " (TAB-separated)");
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (row.fields[k].empty()) {
        throw DataError(Where(path, number) + ": field " + std::to_string(k + 1) + " is empty");
      }
      if (!ValidUtf8(row.fields[k])) {
        throw DataError(Where(path, number) + ": field " + std::to_string(k + 1) +
                        " is not valid UTF-8");
      }
    }
    rows.push_back(std::move(row));
  }

  return rows;
}

void WordLists::Load(const std::string& path) {
  for (const Row& row : ReadTable(path, 2, 2)) {
    if (!ListName(row.fields[0])) {
      throw RowError(path, row, "list name \"" + row.fields[0] + "\" is not UPPER_CASE");
    }
    // Repeated rows are kept as duplicates, and a second Load appends to lists that already exist.
    lists_[row.fields[0]].push_back(row.fields[1]);
  }
}

bool WordLists::Has(std::string_view list, std::string_view lemma) const {
  const auto it = lists_.find(list);
  if (it == lists_.end()) return false;
  for (const std::string& member : it->second) {
    if (member == lemma) return true;
  }
  return false;
}

const std::vector<std::string>& WordLists::Members(std::string_view list) const {
  // A function-local static keeps the returned reference valid for unknown lists.
  static const std::vector<std::string> kNone;
  const auto it = lists_.find(list);
  return it == lists_.end() ? kNone : it->second;
}

std::vector<std::string> WordLists::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, members] : lists_) names.push_back(name);
  return names;
}

std::vector<Preposition> LoadPrepositions(const std::string& path) {
  static const char* const kCases[] = {"nom", "gen", "dat", "acc", "ins", "prp"};
  std::vector<Preposition> out;
  for (const Row& row : ReadTable(path, 3, 3)) {
    bool known = false;
    // Matching is exact and case-sensitive, so "Gen" is rejected.
    for (const char* c : kCases) known = known || row.fields[2] == c;
    if (!known) {
      throw RowError(path, row,
                     "case \"" + row.fields[2] + "\" is none of nom gen dat acc ins prp");
    }
    out.push_back({row.fields[0], row.fields[1], row.fields[2], row.line});
  }
  return out;
}

std::map<std::string, std::string, std::less<>> LoadAspectPartners(const std::string& path) {
  std::map<std::string, std::string, std::less<>> out;
  // emplace keeps the first row for a repeated imperfective, and later rows for it are dropped
  // without an error.
  for (const Row& row : ReadTable(path, 2, 2)) out.emplace(row.fields[0], row.fields[1]);
  return out;
}

std::string DataPath(const std::string& folder, std::string_view file) {
  std::string out;
  out.reserve(folder.size() + 1 + file.size());
  out.append(folder);
  // DataPath("share", "lists.tsv") gives "share/lists.tsv". An empty folder yields the bare file
  // name.
  if (!folder.empty() && folder.back() != '/') out.append("/");
  out.append(file);
  return out;
}

}  // namespace tolmaro::ruseng
