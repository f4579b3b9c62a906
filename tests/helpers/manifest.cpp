/*
 * Turns the tab-separated manifest into rows, splitting the second column again at whitespace into
 * separate flags, and labels a row by its archive for test output.
 */
#include "helpers/manifest.h"

#include <cctype>
#include <sstream>

#include "helpers/run_yurn.h"

std::vector<VectorRow> ReadManifest() {
  std::vector<VectorRow> rows;
  std::istringstream manifest(ReadBytes(SharedDir() / "vectors/MANIFEST.tsv"));
  for (std::string line; std::getline(manifest, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream columns(line);
    // Adjacent tabs yield an empty field, so a blank precondition keeps its column.
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    if (fields.size() < 5) continue;
    VectorRow row;
    row.input = fields[0];
    std::istringstream flags(fields[1]);
    for (std::string flag; flags >> flag;) row.flags.push_back(flag);
    row.precondition = fields[2];
    row.archive = fields[3];
    row.archiveBytes = std::stoul(fields[4]);
    rows.push_back(row);
  }
  return rows;
}

void PrintTo(const VectorRow& row, std::ostream* os) { *os << row.archive; }

std::string VectorRowName(const VectorRow& row) {
  // Without a slash rfind returns npos, and adding 1 wraps to 0, so the whole path is kept.
  std::string name = row.archive.substr(row.archive.rfind('/') + 1);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}
