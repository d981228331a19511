// Model-based test of the store: random sequences of NEW, DELETE, edits of every name
// line, record-number and index searches, trawls, PREV and NEXT, made through handleClick and
// handleKey as the event loop makes them, and checked after every step against a plain model
// of the records. A failure prints its seed and the shortest step list that still fails.
// QB_MODEL_SEED=N runs that one seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "shell/editor.h"
#include "shell/shell.h"
#include "store/index.h"
#include "store/record.h"
#include "tabs/maint/maint.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/store_input.h"
#include "tests/support/workdir.h"

namespace {
constexpr int kSequences = 40;  // sequences per run, each from its own seed
constexpr int kSteps = 80;      // steps per sequence
constexpr int kLimit[14] = {30, 16, 30, 30, 30, 30, 16, 16, 30, 30, 30, 30, 30, 16};

// Texts whose keys collide: equal, prefixes of each other, the placeholders of a new
// record, and phone numbers that end alike. Lower case in a code line is typed as it
// is and stored in capitals; over-long texts are cut at the line's limit.
const std::vector<std::string> kCodes = {"",     "A",      "AB", "ABC", "NEW",
                                         "NEWT", "NEWTON", "B",  "ab",  "SMITH-JONES LTD 99"};
const std::vector<std::string> kPosts = {"", "AB1", "AB1 2CD", "AB12 3CD", "NE", "NEW", "EH1 1AA"};
const std::vector<std::string> kPhones = {"", "000", "0000", "123", "0123", "+44 123-456", "456", "1 23"};
const std::vector<std::string> kTexts = {"",  "Smith & Co",    "NEW",
                                         "x", "High Street 1", "A much longer line of text here"};

// What the store should hold: every slot's visible name lines and whether it is deleted,
// and the deleted list as the stack it is.
struct Model {
  std::vector<std::vector<std::string>> lines;  // slot r at r - 1
  std::vector<bool> deleted;
  std::vector<int> stack;
  int recordCount() const { return static_cast<int>(lines.size()); }
  bool live(int r) const { return r >= 1 && r <= recordCount() && !deleted[r - 1]; }
  // The first live record from start in direction dir, wrapping; 0 when none.
  int findLive(int start, int dir) const {
    if (recordCount() < 1) return 0;
    if (start < 1 || start > recordCount()) start = dir > 0 ? 1 : recordCount();
    for (int k = 0, r = start;
         k<recordCount(); ++k, r = dir> 0 ? r % recordCount() + 1 : (r + recordCount() - 2) % recordCount() + 1)
      if (live(r)) return r;
    return 0;
  }
  // The first live record from start in direction dir, wrapping, with a line holding
  // the text; 0 when none.
  int trawl(const std::string& want, int start = 1, int dir = 1) const {
    if (recordCount() < 1) return 0;
    if (start < 1 || start > recordCount()) start = dir > 0 ? 1 : recordCount();
    for (int k = 0, r = start;
         k<recordCount(); ++k, r = dir> 0 ? r % recordCount() + 1 : (r + recordCount() - 2) % recordCount() + 1)
      if (live(r))
        for (const std::string& l : lines[r - 1])
          if (l.find(want) != std::string::npos) return r;
    return 0;
  }
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string phoneKey(const std::string& s) {
  std::string k;
  for (auto c = s.rbegin(); c != s.rend(); ++c)
    if ((*c >= '0' && *c <= '9') || *c == '+') k += *c;
  return k;
}

// The key index i holds for a record's lines.
std::string keyOf(const std::vector<std::string>& lines, int i) {
  std::string t = lines[kIndexedLines[i]].substr(0, 16);
  return i == 2 ? phoneKey(t) : t;
}

// The text a line stores when text is typed into it.
std::string stored(int n, const std::string& text) {
  std::string t = n == 1 || n == 6 || n == 13 ? upper(text) : text;
  return t.substr(0, kLimit[n]);
}

std::vector<FormOp> randomSteps(unsigned seed) {
  std::mt19937 g(seed);
  auto pick = [&](const std::vector<std::string>& v) { return v[g() % v.size()]; };
  std::vector<FormOp> steps;
  for (int s = 0; s < kSteps; ++s) {
    unsigned roll = g() % 100;
    FormOp op{FormOp::New, 0, ""};
    if (roll < 14) {
      op.kind = FormOp::New;
    } else if (roll < 24) {
      op.kind = FormOp::Delete;
    } else if (roll < 60) {
      op.kind = FormOp::Edit;
      static constexpr int kIndexed[] = {1, 6, 7};
      op.row = g() % 3 ? kIndexed[g() % 3] : static_cast<int>(g() % 14);
      op.text = op.row == 1 || op.row == 13  ? pick(kCodes)
                : op.row == 6                ? pick(kPosts)
                : op.row == 7 || op.row == 8 ? pick(kPhones)
                                             : pick(kTexts);
    } else if (roll < 82) {
      op.kind = FormOp::Search;
      op.row = static_cast<int>(g() % 5);
      op.text = op.row == 0   ? std::to_string(g() % 12)
                : op.row == 1 ? pick(kCodes)
                : op.row == 2 ? pick(kPosts)
                : op.row == 3 ? pick(kPhones)
                              : pick(kTexts).substr(0, 16);
    } else {
      op.kind = roll < 91 ? FormOp::Prev : FormOp::Next;
    }
    steps.push_back(op);
  }
  return steps;
}

// The program's integrity check, run beside the form: it must find every index in order.
std::string integrityFaults() {
  AppState& app = shellApp();
  IndexPlace keep = app.formPlace;  // the check leaves the phone index for PREV and NEXT
  runIntegrityCheck(app);
  app.formPlace = keep;
  std::string report = readFile("reports/idxerr.txt");
  int ok = 0;
  for (size_t at = 0; (at = report.find(" entries OK.\n", at)) != std::string::npos; ++at) ++ok;
  return ok == 3 ? "" : "integrity check: " + report;
}

// Compares the store on disk with the model; empty when they agree.
std::string compare(const Model& m) {
  StoreView s = readStore();
  std::string bad = joined(storeProblems(s));
  if (s.recordCount != m.recordCount())
    bad += "RD " + std::to_string(s.recordCount) + ", model " + std::to_string(m.recordCount()) + "\n";
  for (int r = 1; r <= std::min(s.recordCount, m.recordCount()); ++r) {
    if (s.flagged(r) != m.deleted[r - 1]) bad += "record " + std::to_string(r) + " deleted flag differs\n";
    if (!m.live(r)) continue;
    for (int n = 0; n < 14; ++n)
      if (s.line(r, n) != m.lines[r - 1][n])
        bad += "record " + std::to_string(r) + " line " + std::to_string(n) + " \"" + s.line(r, n) + "\", model \"" +
               m.lines[r - 1][n] + "\"\n";
  }
  if (s.del != m.stack) bad += "deleted list differs from the model's\n";
  return bad + integrityFaults();
}

// Makes one step through the form and on the model. Returns what went wrong, or "".
std::string step(Model& m, const FormOp& op) {
  AppState& app = shellApp();
  Editor& ed = shellApp().editor;
  int rowBefore = ed.openRow;
  std::string typed(ed.buffer, static_cast<size_t>(std::max(ed.length, 0)));
  int expect = -1;         // the record that must be current afterwards, -1: see below
  std::vector<int> oneOf;  // or one of these
  bool anyLive = false;    // or any live record
  switch (op.kind) {
    case FormOp::New: {
      int slot;
      if (!m.stack.empty()) {
        slot = m.stack.back();
        m.stack.pop_back();
        m.deleted[slot - 1] = false;
      } else {
        m.lines.emplace_back();
        m.deleted.push_back(false);
        slot = m.recordCount();
      }
      m.lines[slot - 1].assign(14, "NEW");
      m.lines[slot - 1][7] = "000";
      expect = slot;
      break;
    }
    case FormOp::Delete:
      if (!m.live(app.record)) {
        expect = app.record;
        break;
      }
      m.deleted[app.record - 1] = true;
      m.stack.push_back(app.record);  // the last record's slot too: recordCount stays
      expect = m.findLive(app.record, 1);
      if (!expect) expect = 1;
      break;
    case FormOp::Edit:
      if (m.live(app.record)) m.lines[app.record - 1][op.row] = stored(op.row, op.text);
      expect = app.record;
      break;
    case FormOp::Search:
      if (op.row == 0) {
        int n = std::atoi(op.text.c_str());
        expect = m.findLive(n, 1);
        if (!expect) expect = 1;
      } else if (op.row == 4) {
        int r = m.trawl(op.text);
        expect = r ? r : app.record;
      } else {
        // The first entry that begins with the key: the least key of those that do.
        int i = op.row - 1;
        std::string q = i == 2 ? phoneKey(op.text) : upper(op.text).substr(0, 16);
        std::string least;
        for (int r = 1; r <= m.recordCount(); ++r) {
          if (!m.live(r)) continue;
          std::string k = keyOf(m.lines[r - 1], i);
          if (k.compare(0, q.size(), q) != 0) continue;
          if (oneOf.empty() || k < least) {
            least = k;
            oneOf.assign(1, r);
          } else if (k == least) {
            oneOf.push_back(r);
          }
        }
        bool none = m.findLive(1, 1) == 0;
        if (none) expect = app.record;
        else if (oneOf.empty()) anyLive = true;
      }
      break;
    case FormOp::Prev:
    case FormOp::Next: {
      bool next = op.kind == FormOp::Next;
      if (rowBefore == 0) {
        expect = next ? m.findLive(app.record + 1 > m.recordCount() ? 1 : app.record + 1, 1)
                      : m.findLive(app.record - 1, -1);
        if (!expect) expect = 1;
      } else if (rowBefore >= 1 && rowBefore <= 3) {
        if (m.findLive(1, 1)) anyLive = true;
        else expect = app.record;
      } else if (rowBefore == 4) {
        int r = m.trawl(typed, app.record + (next ? 1 : -1), next ? 1 : -1);
        expect = r ? r : app.record;
      } else {
        expect = app.record;
      }
      break;
    }
  }
  runOp(op);
  clearRecorded();
  std::string bad;
  if (expect >= 0 && app.record != expect)
    bad += "current record " + std::to_string(app.record) + ", expected " + std::to_string(expect) + "\n";
  if (!oneOf.empty() && std::find(oneOf.begin(), oneOf.end(), app.record) == oneOf.end())
    bad += "current record " + std::to_string(app.record) + " is not the first match\n";
  if (anyLive && !m.live(app.record)) bad += "current record " + std::to_string(app.record) + " is not live\n";
  return bad + compare(m);
}

// The index entries as key -> records, and the deleted slots: what a rebuild must give
// again (equal keys may come in another order, the list in ascending order).
struct Snapshot {
  std::map<std::string, std::multiset<int>> index[3];
  std::vector<std::string> keys[3];
  std::set<int> deleted;
};

Snapshot snapshot() {
  StoreView s = readStore();
  Snapshot n;
  for (int i = 0; i < 3; ++i)
    for (const StoreView::Entry& e : s.index[i]) {
      n.index[i][e.key].insert(e.rec);
      n.keys[i].push_back(e.key);
    }
  n.deleted.insert(s.del.begin(), s.del.end());
  return n;
}

// Runs the steps on a fresh empty store; the first step that fails and how, or "".
std::string run(const std::vector<FormOp>& steps, bool rebuild = true) {
  MemoryWorkdir w;
  writeEmptyStore();
  startShell();
  click(30, 25);  // the ADDRESS page, with its S Code row open
  Model m;
  for (size_t k = 0; k < steps.size(); ++k) {
    std::string bad = step(m, steps[k]);
    if (!bad.empty()) return "step " + std::to_string(k + 1) + " (" + describe(steps[k]) + "):\n" + bad;
  }
  if (!rebuild) return "";
  Snapshot before = snapshot();
  runRebuild(shellApp());
  Snapshot after = snapshot();
  std::string bad;
  for (int i = 0; i < 3; ++i)
    if (before.index[i] != after.index[i] || before.keys[i] != after.keys[i])
      bad += "index " + std::to_string(i) + " differs after the rebuild\n";
  StoreView s = readStore();
  if (before.deleted != after.deleted || !std::is_sorted(s.del.begin(), s.del.end()))
    bad += "deleted list differs after the rebuild\n";
  bad += joined(storeProblems(s));
  return bad.empty() ? "" : "after the rebuild:\n" + bad;
}

// Drops steps one at a time while the run still fails, until no single step can go.
std::vector<FormOp> shorten(std::vector<FormOp> steps) {
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (size_t k = 0; k < steps.size(); ++k) {
      std::vector<FormOp> fewer = steps;
      fewer.erase(fewer.begin() + static_cast<long>(k));
      if (!run(fewer).empty()) {
        steps = fewer;
        dropped = true;
        --k;
      }
    }
  }
  return steps;
}

TEST(StoreModel, RandomFormSequencesKeepTheStoreAsTheModel) {
  std::vector<unsigned> seeds;
  if (const char* one = std::getenv("QB_MODEL_SEED")) {
    seeds.push_back(static_cast<unsigned>(std::strtoul(one, nullptr, 10)));
  } else {
    for (unsigned k = 1; k <= kSequences; ++k) seeds.push_back(k * 7919u);
  }
  int stepsRun = 0;
  for (unsigned seed : seeds) {
    std::vector<FormOp> steps = randomSteps(seed);
    std::string bad = run(steps);
    stepsRun += static_cast<int>(steps.size());
    if (bad.empty()) continue;
    std::string list;
    for (const FormOp& op : shorten(steps)) list += "  " + describe(op) + "\n";
    ADD_FAILURE() << "seed " << seed << " (QB_MODEL_SEED=" << seed << "): " << bad << "shortest failing steps:\n"
                  << list << "which end in: " << run(shorten(steps));
    return;
  }
  std::printf("model test: %zu sequences, %d steps checked\n", seeds.size(), stepsRun);
}

// The fuzz target of form actions starts from the checker's own sound store of its
// records instead of running REBUILD for every input: it must be the store REBUILD
// makes, with the same records, entries in the same order and the same deleted list.
TEST(StoreChecker, MakesTheStoreRebuildMakes) {
  struct Case {
    const char* what;
    long count;  // the header's count, or -1 to keep the one written
    long cut;    // the record file's length, or -1 for all of it
  };
  const Case cases[] = {{"as written", -1, -1},
                        {"count too low", 2, -1},
                        {"count beyond the file", 5000, -1},
                        {"last slot cut", -1, 6 * 2048 + 100}};
  std::vector<FixtureRecord> recs = {rec("SMITH", "AB12 3CD", "+44 123-456"),
                                     rec("SMITH", "AB1", "0123 456"),
                                     rec("SMI", "\xe9T\xe9", "999"),
                                     rec("GONE", "EH1 1AA", "999"),
                                     rec("", "", ""),
                                     rec("NEWT", "NEW", "000")};
  recs[3].deleted = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryWorkdir w;
    writeStore(recs);
    if (c.count >= 0) writeAt(kRecordPath, 0, be32(static_cast<uint32_t>(c.count)));
    if (c.cut >= 0) writeFile(kRecordPath, readFile(kRecordPath).substr(0, static_cast<size_t>(c.cut)));
    std::vector<std::string> made = soundStoreFiles(readFile(kRecordPath));
    startShell();
    runRebuild(shellApp());
    std::string rebuilt = storeContent(readStore());
    const char* paths[] = {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath};
    for (size_t i = 0; i < 5; ++i) writeFile(paths[i], made[i]);
    StoreView v = readStore();
    EXPECT_EQ(joined(storeProblems(v)), "");
    EXPECT_EQ(storeContent(v), rebuilt);
  }
}
}  // namespace
