// The input file read a block at a time as the import reads it: the lines, rows and
// encodings are those of the whole text read at once, wherever the blocks end.
#include "tools/companions/inputtext.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/filebytes.h"
#include "tests/support/workdir.h"
#include "tools/companions/text.h"
#include "tools/companions/tools_test_util.h"

namespace {
constexpr long kBlock = 1L << 20;  // what InputLines reads at a time

// Filler lines of the given total length (each a short CSV row, the last cut to fit).
std::string filler(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "fill" + std::to_string(i) + ",x\n";
  s.resize(n);
  if (!s.empty()) s.back() = '\n';
  return s;
}

// Rows and problems of a file read through the seam, a block at a time.
struct Read {
  InputText kind;
  std::vector<CsvRow> rows;
  std::vector<Problem> bad;
};
Read readThrough(const std::string& path) {
  Read r;
  int fd = filesFs().open(path.c_str(), O_RDONLY);
  r.kind = examineInput(filesFs(), fd, path.c_str());
  InputLines lines(filesFs(), fd, r.kind);
  CsvReader reader(lines, csvDelimiter(lines));
  for (CsvRow row; reader.next(row, r.bad);) r.rows.push_back(std::move(row));
  filesFs().close(fd);
  return r;
}

std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}
}  // namespace

// The cases put what is hard for a reader of blocks at the end of the first block: a
// CRLF cut between its two bytes, a UTF-8 character cut inside, a quoted field of 150
// lines that begins just before it, and a quote that is never closed, which the reader
// must look for to the end of the file and then read again from the line after it.
TEST(ToolsInputText, ABlockAtATimeReadsAsTheWholeText) {
  struct Case {
    const char* what;
    std::string text;
    InputEncoding encoding;
  };
  std::string notes = "\"";
  for (int i = 1; i <= 150; ++i) notes += "note " + std::to_string(i) + (i < 150 ? "\n" : "\"");
  const std::string head = "Name,Notes\n";
  const Case cases[] = {
      {"CRLF across the end of a block", head + filler(kBlock - head.size() - 5) + "ab,c\r\nlast,row\r\n",
       InputEncoding::kUtf8},
      {"a UTF-8 character across it", head + filler(kBlock - head.size() - 3) + "Z\xC3\xBCrich,x\n",
       InputEncoding::kUtf8},
      {"a byte no UTF-8 has across it", head + filler(kBlock - head.size() - 3) + "Z\xFCrich,x\n",
       InputEncoding::kWindows1252},
      {"an over-long field across it",
       head + filler(kBlock - head.size() - 40) + "Beta," + notes + "\nGamma,y\n" + filler(3000),
       InputEncoding::kUtf8},
      {"a quote never closed, then many lines", head + filler(kBlock - 100) + "\"open,x\n" + filler(2 * kBlock),
       InputEncoding::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeFile("in.csv", c.text);
    Read got = readThrough("in.csv");
    EXPECT_EQ(got.kind.problem, "");
    EXPECT_EQ(got.kind.encoding, c.encoding);
    std::string text = c.encoding == InputEncoding::kWindows1252 ? cp1252ToUtf8(c.text) : c.text;
    std::vector<CsvRow> rows;
    std::vector<Problem> bad;
    readCsv(text, rows, bad);
    ASSERT_EQ(got.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(got.rows[i].line, rows[i].line);
      EXPECT_EQ(got.rows[i].fields, rows[i].fields) << "row " << i;
    }
    ASSERT_EQ(got.bad.size(), bad.size());
    for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(got.bad[i].what, bad[i].what);
  }
}

// UTF-16 is read line by line through its blocks; a zero byte far into a file, and a
// UTF-16 file cut inside a character, are found by the first pass.
TEST(ToolsInputText, Utf16AndWhatNoTextHolds) {
  Workdir w;
  std::string rows = "Name,Town\n" + filler(kBlock / 2 + 1) + "Acme,York\r\nBeta,Leeds\r\n";
  writeFile("in.csv", utf16le(rows));
  Read got = readThrough("in.csv");
  EXPECT_EQ(got.kind.encoding, InputEncoding::kUtf16Le);
  EXPECT_EQ(got.kind.problem, "");
  ASSERT_GE(got.rows.size(), 2u);
  EXPECT_EQ(got.rows.back().fields, (std::vector<std::string>{"Beta", "Leeds"}));
  EXPECT_EQ(got.rows[got.rows.size() - 2].fields, (std::vector<std::string>{"Acme", "York"}));

  writeFile("cut.csv", utf16le(rows) + "A");
  EXPECT_EQ(readThrough("cut.csv").kind.problem,
            "cut.csv reads as UTF-16 (little-endian) but is not valid UTF-16 (little-endian)");

  std::string zero = "Name\n" + filler(kBlock + 10) + std::string("a\0b\n", 4);
  writeFile("zero.csv", zero);
  EXPECT_NE(readThrough("zero.csv")
                .kind.problem.find("zero.csv holds a zero byte (at byte " + std::to_string(zero.size() - 3) + ")"),
            std::string::npos);
}

// A vCard file of more than one part (the import reads a run of whole cards at a time)
// imports every card, and skips the card without END:VCARD as reading it whole would.
TEST(ToolsInputText, ALargeVcardFileImportsEveryCard) {
  Workdir w;
  writeEmptyStore();
  std::string vcf;
  int cards = 0;
  while (vcf.size() < 3 * kBlock) {
    vcf += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + std::to_string(cards) + "\r\nORG:Firm " +
           std::to_string(cards) + "\r\nEND:VCARD\r\n";
    ++cards;
    if (cards == 20000) vcf += "BEGIN:VCARD\r\nFN:No End\r\n";  // skipped: the next card begins
  }
  writeFile("in.vcf", vcf);
  ToolRun r = runTool(importMain, {"--dry-run", "in.vcf", "."});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("would import " + std::to_string(cards) + " records (0 into deleted slots), 1 rows skipped"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("in.vcf:100001: card without END:VCARD; card skipped"), std::string::npos) << r.err;
}
