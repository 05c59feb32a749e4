// The report of a plan's run: every row in every format, text that would
// break a format is quoted, and the exit code is the worst row's.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/netrova/apply_report.h"
#include "tools/netrova/report_target.h"

namespace netrova {
namespace {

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
  moved.mask = "255.255.255.0";
  moved.gateway = "192.168.0.1";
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
  EXPECT_EQ(ReportCsv(report),
            "line,serial,from,to,result,sends,reason,mask,gateway,site\n"
            "2,70001,192.168.0.168,192.168.0.60,confirmed,2,\"moved twice, through a scratch "
            "address\",255.255.255.0,"
            "192.168.0.1,\"hall, \"\"north\"\"\"\n"
            "3,70002,,192.168.0.0,refused,0,IP Address 192.168.0.0 Is Invalid,,,south\n");
  EXPECT_EQ(
      ReportJson(report),
      "{\"schema\": 1, \"rows\": [\n"
      "  {\"line\": 2, \"serial\": 70001, \"from\": \"192.168.0.168\", \"to\": \"192.168.0.60\", \"result\": "
      "\"confirmed\", \"sends\": 2, \"scratch\": true, \"mask\": \"255.255.255.0\", \"gateway\": "
      "\"192.168.0.1\", "
      "\"columns\": {\"site\": \"hall, \\\"north\\\"\"}},\n"
      "  {\"line\": 3, \"serial\": 70002, \"from\": null, \"to\": \"192.168.0.0\", \"result\": \"refused\", "
      "\"sends\": 0, \"scratch\": false, \"reason\": \"IP Address 192.168.0.0 Is Invalid\", \"columns\": "
      "{\"site\": \"south\"}}\n"
      "]}\n");
  const std::vector<std::string> table = ReportTable(report);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2],
            "3     70002       -               192.168.0.0     refused        0      IP Address 192.168.0.0 "
            "Is Invalid");
}

// What a later run takes from an earlier report: the rows that ended well,
// with the mask and gateway they were confirmed with.
TEST(ApplyReport, AnEarlierReportGivesItsGoodRowsWithTheirSetting) {
  const auto described = [](const std::string& text) {
    std::vector<std::string> rows;
    for (const EarlierRow& row : ReadEarlierReport(text))
      rows.push_back(std::to_string(row.serial) + " " + row.to + " " + row.mask + " " + row.gateway);
    return rows;
  };
  ApplyReport report = TwoRows();
  report.rows[1].result = RowResult::Already; // the second row has no mask: a DHCP-like row
  report.lineEnd = "\r\n";
  report.byteOrderMark = true;
  const std::vector<std::string> both = {"70001 192.168.0.60 255.255.255.0 192.168.0.1",
                                         "70002 192.168.0.0  "};
  EXPECT_EQ(described(ReportCsv(report)), both) << "CSV, with a mark, CRLF and a quoted reason with a comma";
  EXPECT_EQ(described(ReportJson(report)), both) << "JSON";
  EXPECT_EQ(described("line,serial,from,to,result,sends,reason\n3,70003,,192.168.0.9,confirmed,1,\n"),
            std::vector<std::string>{"70003 192.168.0.9  "})
      << "a report of before the mask and gateway columns";
  EXPECT_EQ(described("line,serial,from,to,result,sends,reason\n3,70003,,192.168.0.9,unconfirmed,1,\n"
                      "4,99999999999,,192.168.0.9,confirmed,1,\nmy notes\n"),
            std::vector<std::string>{})
      << "a row that ended badly, a serial beyond 32 bits, other text";
}

TEST(ApplyReport, TheSummaryCountsEachEnd) {
  const struct {
    std::vector<RowResult> results;
    double seconds;
    const char* wanted;
  } cases[] = {
      {{}, 0, "0 confirmed, 0 already, 0 failed in 0.0 s"},
      {{RowResult::Confirmed, RowResult::Confirmed, RowResult::Already},
       8.14,
       "2 confirmed, 1 already, 0 failed in 8.1 s"},
      {{RowResult::Confirmed, RowResult::SameAddress, RowResult::InUse, RowResult::Unconfirmed,
        RowResult::NotAttempted},
       61,
       "1 confirmed, 0 already, 1 same-address, 2 failed, 1 not attempted in 61.0 s"},
  };
  for (const auto& c : cases) {
    ApplyReport report;
    for (RowResult result : c.results) {
      ReportRow row;
      row.result = result;
      report.rows.push_back(row);
    }
    EXPECT_EQ(ApplySummaryText(report, c.seconds), c.wanted);
  }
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
  ASSERT_TRUE(WriteFileAtomically(path, "second\n", &error)) << error;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "second\n");
  std::remove(path.c_str());

  // The words name the file asked for, never the temporary one beside it.
  const std::string lost = ::testing::TempDir() + "no-such-folder/report.csv";
  EXPECT_FALSE(WriteFileAtomically(lost, "x", &error));
  EXPECT_EQ(error.rfind("cannot write " + lost + ": ", 0), 0u) << error;
  EXPECT_EQ(error.find(".tmp"), std::string::npos) << error;
}

TEST(ApplyReport, TheCsvFileKeepsThePlansLineEndsAndMark) {
  ApplyReport report = TwoRows();
  report.lineEnd = "\r\n";
  report.byteOrderMark = true;
  // Extra columns named like the report's own come with a prefix, so that
  // no name stands twice in the header.
  report.extraColumns = {"result", "Line", "plan_result"};
  report.rows.resize(1);
  report.rows[0].extra = {"a", "b", "c"};
  EXPECT_EQ(ReportCsv(report),
            "\xEF\xBB\xBFline,serial,from,to,result,sends,reason,mask,gateway,plan_result,plan_Line,plan_"
            "plan_result\r\n"
            "2,70001,192.168.0.168,192.168.0.60,confirmed,2,\"moved twice, through a scratch "
            "address\",255.255.255.0,"
            "192.168.0.1,a,b,c\r\n");
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(ReportTarget, RefusesToWriteOverWhatIsNoReport) {
  const std::string dir = ::testing::TempDir();
  const std::string plan = dir + "netrova-target-plan.csv", other = dir + "netrova-target-notes.txt",
                    earlier = dir + "netrova-target-report.csv", fresh = dir + "netrova-target-fresh.csv";
  WriteFile(plan, "serial,address,mask,gateway\n70001,192.168.0.60,/24,\n");
  WriteFile(other, "my notes\n");
  WriteFile(earlier, "\xEF\xBB\xBFline,serial,from,to,result,sends,reason\r\n");
  std::remove(fresh.c_str());
  const struct {
    const char* name;
    std::string report;
    bool force;
    bool allowed;
    std::string error;
  } cases[] = {
      {"the plan itself", plan, false, false,
       "the report " + plan + " is the plan itself; nothing was sent (write the report to another file)"},
      {"the plan itself, even with --force", plan, true, false,
       "the report " + plan + " is the plan itself; nothing was sent (write the report to another file)"},
      {"a file of other content", other, false, false,
       "the report " + other +
           " exists and is no report of netrova apply; nothing was sent (--force replaces it)"},
      {"a file of other content, with --force", other, true, true, ""},
      {"an earlier report", earlier, false, true, ""},
      {"a new file", fresh, false, true, ""},
      {"a folder that does not exist", dir + "no-such-folder/r.csv", false, false,
       "cannot write the report " + dir + "no-such-folder/r.csv: " + std::strerror(ENOENT) +
           "; nothing was sent"},
      {"a folder", dir, true, false, "the report " + dir + " is a directory; nothing was sent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(CheckReportTarget(c.report, plan, c.force, &error), c.allowed);
    EXPECT_EQ(error, c.error);
  }
  // The check leaves nothing behind.
  std::ifstream made(fresh);
  EXPECT_FALSE(made.good());
  std::string error;
  EXPECT_TRUE(CheckReportTarget(earlier, "-", false, &error)) << error;
  for (const std::string& path : {plan, other, earlier}) std::remove(path.c_str());
}

TEST(ReportTarget, KnowsBothFormsOfAReport) {
  EXPECT_TRUE(IsApplyReport(""));
  EXPECT_TRUE(IsApplyReport("line,serial,from,to,result,sends,reason,room\n"));
  EXPECT_TRUE(IsApplyReport("{\"schema\": 1, \"rows\": [\n"));
  EXPECT_FALSE(IsApplyReport("serial,address,mask,gateway\n"));
  EXPECT_FALSE(IsApplyReport("line,serial\n"));
}

} // namespace
} // namespace netrova
