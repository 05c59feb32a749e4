// Reading a site plan: what a spreadsheet writes is taken, every error is
// found with its line and column, and nothing bad gets through as a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/netrova/echo_text.h"
#include "tools/netrova/plan_file.h"

namespace netrova {
namespace {

// Feeds whole plans as byte strings to ReadPlan and compares the rows or the errors that come out,
// then checks EchoText, which makes typed text fit to quote in a message. Errors are compared as
// the finished sentences of PlanErrorText, in order, so a changed wording, place or sequence fails
// a test. This helper collects those sentences; a plan that was read without error gives an empty
// list.
std::vector<std::string> ErrorTexts(const Plan& plan) {
  std::vector<std::string> texts;
  for (const PlanError& error : plan.errors) texts.push_back(PlanErrorText(error));
  return texts;
}

TEST(PlanFile, TakesWhatSpreadsheetsWrite) {
  // A byte-order mark, CRLF, columns in another order, a kept column, a
  // comment, a blank line, a quoted field, a prefix mask, no gateway.
  const Plan plan = ReadPlan(
      "\xEF\xBB\xBF"
      "address,Serial,site,gateway,mask\r\n"
      "# the north hall\r\n"
      "192.168.000.060,70001,\"hall, north\",192.168.0.1,255.255.255.0\r\n"
      "\r\n"
      "dhcp,70002,south,,\r\n"
      "10.0.1.255,70003,\"say \"\"east\"\"\",0.0.0.0,/16\r\n"
      "192.168.0.61,70004,west,,/24");
  ASSERT_EQ(ErrorTexts(plan), std::vector<std::string>{});
  EXPECT_EQ(plan.extra_columns, std::vector<std::string>{"site"});
  ASSERT_EQ(plan.rows.size(), 4u);
  EXPECT_EQ(plan.rows[0].line, 3u);
  EXPECT_EQ(plan.rows[0].serial, 70001u);
  EXPECT_EQ(plan.rows[0].address, 0xC0A8003Cu);
  EXPECT_EQ(plan.rows[0].mask, 0xFFFFFF00u);
  EXPECT_EQ(plan.rows[0].gateway, 0xC0A80001u);
  EXPECT_EQ(plan.rows[0].extra, std::vector<std::string>{"hall, north"});
  EXPECT_TRUE(plan.rows[1].dhcp);
  EXPECT_EQ(plan.rows[1].line, 5u);
  EXPECT_EQ(plan.rows[2].mask, 0xFFFF0000u);
  EXPECT_EQ(plan.rows[2].gateway, 0u);
  EXPECT_EQ(plan.rows[2].extra, std::vector<std::string>{"say \"east\""});
  EXPECT_EQ(plan.rows[3].gateway, 0u);
  // Where the columns stand, for the errors found later against the network.
  EXPECT_EQ(
      std::vector<size_t>({plan.serial_column, plan.address_column, plan.mask_column, plan.gateway_column}),
      std::vector<size_t>({2, 1, 5, 4}));
}

// UTF-16 of ASCII and Latin-1 text, with its byte-order mark.
std::string Utf16(const std::string& latin1, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : latin1) {
    const char units[2] = {c, '\0'};
    out += bigEndian ? std::string{units[1], units[0]} : std::string{units[0], units[1]};
  }
  return out;
}

TEST(PlanFile, ReadsEachFormOfASpreadsheetsExport) {
  // One plan, as spreadsheets write it in their locales and encodings; the
  // free column holds "B\u00fcro" (Latin-1 0xFC), which must come out as UTF-8.
  const auto written = [](char separator, const std::string& end, const std::string& room) {
    std::string text = std::string("serial") + separator + "address" + separator + "mask" + separator +
                       "gateway" + separator + "room" + end;
    text += std::string("70001") + separator + "192.168.0.60" + separator + "255.255.255.0" + separator +
            "192.168.0.1" + separator + room + end;
    text += std::string("70002") + separator + "dhcp" + separator + separator + separator + "\"a" +
            separator + " b\"" + end;
    return text;
  };
  const struct {
    const char* name;
    std::string bytes;
    PlanEncoding encoding;
    bool mark;
    const char* lineEnd;
    char separator;
  } cases[] = {
      {"UTF-8, commas", written(',', "\n", "B\xC3\xBCro"), PlanEncoding::Utf8, false, "\n", ','},
      {"UTF-8 with a mark, semicolons, CRLF", "\xEF\xBB\xBF" + written(';', "\r\n", "B\xC3\xBCro"),
       PlanEncoding::Utf8, true, "\r\n", ';'},
      {"tabs", written('\t', "\r\n", "B\xC3\xBCro"), PlanEncoding::Utf8, false, "\r\n", '\t'},
      {"UTF-16, little end first, tabs", Utf16(written('\t', "\r\n", "B\xFCro"), false), PlanEncoding::Utf16,
       true, "\r\n", '\t'},
      {"UTF-16, big end first", Utf16(written(',', "\n", "B\xFCro"), true), PlanEncoding::Utf16, true, "\n",
       ','},
      {"Windows-1252, semicolons", written(';', "\r\n", "B\xFCro"), PlanEncoding::Windows1252, false, "\r\n",
       ';'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Plan plan = ReadPlan(c.bytes);
    ASSERT_EQ(ErrorTexts(plan), std::vector<std::string>{});
    EXPECT_EQ(plan.encoding, c.encoding);
    EXPECT_EQ(plan.byte_order_mark, c.mark);
    EXPECT_EQ(plan.line_end, c.lineEnd);
    EXPECT_EQ(plan.separator, c.separator);
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[0].address, 0xC0A8003Cu);
    EXPECT_EQ(plan.rows[0].gateway, 0xC0A80001u);
    EXPECT_EQ(plan.rows[0].extra, std::vector<std::string>{"B\xC3\xBCro"});
    EXPECT_TRUE(plan.rows[1].dhcp);
    EXPECT_EQ(plan.rows[1].extra, std::vector<std::string>{std::string("a") + c.separator + " b"});
  }
}

TEST(PlanFile, TakesItsAddressesFromTheColumnAskedFor) {
  // discover's template: where the trackers are, and a column to fill in.
  const Plan plan = ReadPlan(
      "serial,address,mask,gateway,mac,status,new_address\n"
      "70001,192.168.0.30,255.255.255.0,192.168.0.1,62:6b:a2:29:2b:57,1,192.168.0.60\n"
      "70002,192.168.0.31,255.255.255.0,192.168.0.1,,1,\n"
      "70003,192.168.0.32,255.255.255.0,192.168.0.1,,1,dhcp\n",
      "new_address");
  ASSERT_EQ(ErrorTexts(plan), std::vector<std::string>{});
  EXPECT_EQ(plan.rows_left_out, 1u);
  ASSERT_EQ(plan.rows.size(), 2u);
  EXPECT_EQ(plan.rows[0].serial, 70001u);
  EXPECT_EQ(plan.rows[0].address, 0xC0A8003Cu);
  EXPECT_TRUE(plan.rows[1].dhcp);
  EXPECT_EQ(plan.extra_columns, std::vector<std::string>({"address", "mac", "status"}));
  EXPECT_EQ(plan.address_column, 7u);
  EXPECT_EQ(ErrorTexts(ReadPlan("serial,address,mask,gateway\n70001,192.168.0.30,/24,\n", "new_address")),
            std::vector<std::string>{"line 1: the header has no column \"new_address\""});
}

struct BadPlan {
  const char* name;
  // A std::string and not a C string, because one case holds a zero byte that would otherwise end
  // the text.
  std::string bytes;
  std::vector<std::string> errors;
};

const char kHeader[] = "serial,address,mask,gateway\n";

TEST(PlanFile, ListsEveryErrorWithItsPlace) {
  const BadPlan cases[] = {
      {"three errors of one plan",
       std::string(kHeader) + "70001,192.168.0.60,255.255.255.0,0.0.0.0\n"
                              "70002,192.168.0.61,255.255.255.0,\n"
                              "70003,192.168.0.62,255.0.255.x,\n"
                              "70004,dhcp,,\n"
                              "70005,192.168.0.70,255.255.255.0,\n"
                              "70006,192.168.0.71,255.255.255.0,\n"
                              "70007,192.168.0.72,255.255.255.0,\n"
                              "70008,192.168.0.70,255.255.255.0,\n"
                              "70001,192.168.0.73,255.255.255.0,\n",
       {"line 4, column 3 (mask): the mask \"255.0.255.x\" is not a dotted address",
        "line 9, column 2 (address): the address 192.168.0.70 is planned on line 6 too",
        "line 10, column 1 (serial): serial 70001 is planned on line 2 too"}},
      {"no header",
       "70001,192.168.0.60,255.255.255.0,0.0.0.0\n",
       {"line 1: no header: the first line must name the columns serial, address, mask and gateway"}},
      {"a required column missing",
       "serial,address,mask\n70001,192.168.0.60,255.255.255.0\n",
       {"line 1: the header has no column \"gateway\""}},
      {"a serial in another notation",
       std::string(kHeader) + "7e3,192.168.0.60,/24,\n0x10,192.168.0.61,/24,\n",
       {"line 2, column 1 (serial): the serial \"7e3\" is not a decimal number",
        "line 3, column 1 (serial): the serial \"0x10\" is not a decimal number"}},
      {"a quote that never closes",
       std::string(kHeader) + "70001,\"192.168.0.60,/24,\n70002,192.168.0.61,/24,\n",
       {"line 2, column 2: a quoted field that never closes"}},
      {"binary garbage",
       std::string("serial,address\x00\x01\xFF,mask", 18),
       {"line 1: not a text file: byte 0x00 is no UTF-8 text (a plan is CSV text)"}},
      {"a surrogate where a mark says UTF-8",
       "\xEF\xBB\xBF" + std::string(kHeader) + std::string("70001,192.168.0.5,255.255.255.0,\xED\xA0\x80\n"),
       {"line 2: not a text file: byte 0xED is no UTF-8 text (a plan is CSV text)"}},
      {"a field the rows need, beyond ASCII in a plan read as Windows-1252",
       std::string(kHeader) + "70001,192.168.0.5,255.255.255.0,\xED\xA0\x80\n70002,192.168.0.6,/24,\n",
       {"line 2, column 4 (gateway): the gateway \"\xC3\xAD\xC2\xA0\xE2\x82\xAC\" is not ASCII, in a plan "
        "that is "
        "not UTF-8 (read as Windows-1252)"}},
      {"a byte Windows-1252 has no letter for",
       std::string(kHeader) + "70001,192.168.0.5,/24,,\x81\n",
       {"line 2: not a text file: byte 0x81 is neither UTF-8 nor Windows-1252 text"}},
      {"UTF-16 cut short",
       std::string("\xFF\xFEs\0e\0r", 7),
       {"line 1: a UTF-16 plan with an odd number of bytes (cut short?)"}},
      {"a row of the wrong width",
       std::string(kHeader) + "70001,192.168.0.60,/24\n",
       {"line 2: 3 fields where the header names 4"}},
      {"a DHCP row with a mask",
       std::string(kHeader) + "70001,DHCP,255.255.255.0,\n",
       {"line 2, column 3 (mask): a DHCP row has an empty mask"}},
      {"a prefix out of range",
       std::string(kHeader) + "70001,192.168.0.60,/33,\n",
       {"line 2, column 3 (mask): the mask \"/33\" is not a prefix length from /0 to /32"}},
      {"typed text is echoed on one line",
       std::string(kHeader) + "70001,\"192.168.0.60\n\",/24,\n",
       {"line 2, column 2 (address): the address \"192.168.0.60\\n\" is not a dotted address"}},
      {"an empty plan",
       "",
       {"the plan is empty: it needs a header naming serial, address, mask and gateway"}},
  };
  for (const BadPlan& bad : cases) {
    SCOPED_TRACE(bad.name);
    const Plan plan = ReadPlan(bad.bytes);
    EXPECT_EQ(ErrorTexts(plan), bad.errors);
  }
}

TEST(PlanFile, ErrorsAsJsonHaveTheirPlaceOrNull) {
  EXPECT_EQ(PlanErrorsJsonText(
                {{4, 3, "mask", "the mask \"x\" is not a dotted address"}, {0, 0, "", "the plan is empty"}}),
            "{\"errors\": [\n"
            "  {\"line\": 4, \"column\": 3, \"field\": \"mask\", \"text\": \"the mask \\\"x\\\" is not a "
            "dotted address\"},\n"
            "  {\"line\": null, \"column\": null, \"field\": null, \"text\": \"the plan is empty\"}\n"
            "]}\n");
}

TEST(PlanFile, RefusesPlansBeyondItsLimitsWithTheFigure) {
  std::string many = kHeader;
  // The <= adds one row more than the limit. Serials run from 1 to 10001 without repeats and the
  // DHCP rows leave mask and gateway empty, so the row count is the only thing to object to.
  for (size_t i = 0; i <= kPlanMaxRows; ++i) many += std::to_string(i + 1) + ",dhcp,,\n";
  EXPECT_EQ(ErrorTexts(ReadPlan(many)),
            std::vector<std::string>{"the plan has 10001 rows; at most 10000 are applied in one plan"});
  // One byte over the limit. The size must be the only error reported, with nothing said about a
  // missing header.
  EXPECT_EQ(ErrorTexts(ReadPlan(std::string(kPlanMaxBytes + 1, '#'))),
            std::vector<std::string>{"the plan is larger than 4194304 bytes, the most a plan may be"});
}

TEST(EchoText, KeepsAnEchoOnOneShortLine) {
  const struct {
    std::string typed, echoed;
  } cases[] = {
      {"192.168.0.1", "192.168.0.1"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("\x01\x7F\\", 3), "\\x01\\x7F\\\\"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      // Bytes that begin no UTF-8 sequence: a code page's letter stands for
      // itself, a byte an 8-bit terminal takes for a control is escaped,
      // also where it would end an overlong form or a surrogate.
      {"7\xE9", "7\xE9"},
      {"\x9B"
       "2J",
       "\\x9B"
       "2J"},
      {"\xE0\x80\xAF", "\xE0\\x80\xAF"},
      {"\xED\xA0\x80", "\xED\xA0\\x80"},
      {std::string(40, '7'), std::string(40, '7')},
      {std::string(5000, '7'), std::string(40, '7') + "\xE2\x80\xA6"},
  };
  for (const auto& c : cases) EXPECT_EQ(EchoText(c.typed), c.echoed) << c.typed.size();
}

} // namespace
} // namespace netrova
