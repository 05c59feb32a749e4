// The report of a plan's run: every row in every format, text that would
// break a format is quoted, and the exit code is the worst row's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/netrova/apply_report.h"

namespace netrova {
namespace {

// Checks how a plan's results are turned into CSV, JSON, table lines and an exit code, and how a
// report file is replaced. The two rows built here feed all three formatters: one was confirmed by
// way of a scratch address and has a comma and quotes in its extra column, the other was refused
// and has no old address and no sends. The exit code test builds its own rows, and the file test
// needs no report at all.
ApplyReport TwoRows() {
  ApplyReport report;
  report.extraColumns = {"site"};
  ReportRow moved;
  moved.line = 2;
  moved.serial = 70001;
  moved.from = "192.168.0.168";
  moved.to = "192.168.0.60";
  moved.result = RowResult::Confirmed;
  moved.sends = 2;
  moved.viaScratch = true;
  moved.extra = {"hall, \"north\""};
  ReportRow refused;
  refused.line = 3;
  refused.serial = 70002;
  refused.to = "192.168.0.0";
  refused.result = RowResult::Refused;
  refused.reason = "IP Address 192.168.0.0 Is Invalid";
  refused.extra = {"south"};
  report.rows = {moved, refused};
  return report;
}

TEST(ApplyReport, EachFormatHoldsEveryRow) {
  const ApplyReport report = TwoRows();
  // The first row sets no reason, so its reason text comes from viaScratch; it holds a comma and
  // is therefore quoted. Quotes inside a field are doubled, and the missing old address is an
  // empty field.
  EXPECT_EQ(ReportCsv(report),
            "line,serial,from,to,result,sends,reason,site\n"
            "2,70001,192.168.0.168,192.168.0.60,confirmed,2,\"moved twice, through a scratch address\",\"hall, "
            "\"\"north\"\"\"\n"
            "3,70002,,192.168.0.0,refused,0,IP Address 192.168.0.0 Is Invalid,south\n");
  // Here the missing address is null, the scratch move is a flag of its own, and the reason key
  // appears only in the row that has one.
  EXPECT_EQ(ReportJson(report),
            "{\"schema\": 1, \"rows\": [\n"
            "  {\"line\": 2, \"serial\": 70001, \"from\": \"192.168.0.168\", \"to\": \"192.168.0.60\", \"result\": "
            "\"confirmed\", \"sends\": 2, \"scratch\": true, \"columns\": {\"site\": \"hall, \\\"north\\\"\"}},\n"
            "  {\"line\": 3, \"serial\": 70002, \"from\": null, \"to\": \"192.168.0.0\", \"result\": \"refused\", "
            "\"sends\": 0, \"scratch\": false, \"reason\": \"IP Address 192.168.0.0 Is Invalid\", \"columns\": "
            "{\"site\": \"south\"}}\n"
            "]}\n");
  const std::vector<std::string> table = ReportTable(report);
  // One line precedes the two rows, so the refused row is at index 2; the assertion keeps that
  // index in range.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2], "3     70002       -               192.168.0.0     refused        0      IP Address 192.168.0.0 Is Invalid");
}

TEST(ApplyReport, TheExitCodeIsTheWorstRows) {
  // The order of the results within a case must not matter: Refused after Failed still gives 3,
  // and NotAttempted outranks Failed with 130 although it comes first. A report without rows gives
  // 0.
  const struct {
    std::vector<RowResult> results;
    int exit;
  } cases[] = {
      {{}, 0},
      {{RowResult::Confirmed, RowResult::Already, RowResult::SameAddress}, 0},
      {{RowResult::Confirmed, RowResult::InUse}, 1},
      {{RowResult::NotFound, RowResult::Refused, RowResult::Unconfirmed}, 2},
      {{RowResult::Failed, RowResult::Refused}, 3},
      {{RowResult::Confirmed, RowResult::NotAttempted, RowResult::Failed}, 130},
  };
  for (const auto& c : cases) {
    ApplyReport report;
    for (RowResult result : c.results) {
      ReportRow row;
      row.result = result;
      report.rows.push_back(row);
    }
    EXPECT_EQ(ReportExitCode(report), c.exit);
  }
}

TEST(ApplyReport, AReportFileIsWrittenWholeOrNotAtAll) {
  const std::string path = ::testing::TempDir() + "netrova-report.csv";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "first\n", &error)) << error;
  // The second write goes to an existing file and must replace its text, not add to it.
  ASSERT_TRUE(WriteFileAtomically(path, "second\n", &error)) << error;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "second\n");
  std::remove(path.c_str());

  EXPECT_FALSE(WriteFileAtomically(::testing::TempDir() + "no-such-folder/report.csv", "x", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

} // namespace
} // namespace netrova
