// RecordSettingsTest.cpp - the store the browser page keeps in localStorage:
// round trips through the medium, damaged records copied aside, hand-edited
// values skipped, and a refused write that retries.
#include "engine/LogState.h"
#include "engine/RecordSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zo::engine::MemoryMedium;
using zo::engine::RecordSettings;

namespace {

constexpr const char* kName = "zo-game.settings";

// A medium that outlives the stores opened on it, as the page's storage
// outlives a reload.
struct Page {
    MemoryMedium* medium = nullptr;  // owned by the last store opened
    MemoryMedium records;            // what survives between stores
    zo::engine::LogState log;
    std::vector<std::string> errors;

    Page() {
        log.addSink([this](const zo::LogLine& l) {
            if (l.channel == zo::LogChannel::Error) errors.push_back(l.text);
        });
    }
    // A store over a copy of the surviving records; keep() copies them back.
    RecordSettings open() {
        auto m = std::make_unique<MemoryMedium>(records);
        medium = m.get();
        return RecordSettings(std::move(m), kName, &log);
    }
    void keep() { records = *medium; }
};

}  // namespace

TEST(RecordSettings, SavedValuesSurviveAReloadAndUnsavedOnesDoNot) {
    Page page;
    {
        RecordSettings s = page.open();
        EXPECT_EQ(s.getInt("High", -1), -1);
        s.setInt("High", 120);
        s.setInt("skinnum", 7);
        s.setInt("gone", 1);
        ASSERT_TRUE(s.save());
        s.deleteKey("gone");
        s.setInt("High", 130);  // never saved
        page.keep();
    }
    {
        RecordSettings s = page.open();
        EXPECT_EQ(s.getInt("High"), 120);
        EXPECT_EQ(s.getInt("skinnum"), 7);
        EXPECT_TRUE(s.hasKey("gone"));
        s.deleteKey("gone");
        ASSERT_TRUE(s.save());
        page.keep();
    }
    {
        RecordSettings s = page.open();
        EXPECT_FALSE(s.hasKey("gone"));
        s.deleteAll();
        ASSERT_TRUE(s.save());
        page.keep();
    }
    RecordSettings s = page.open();
    EXPECT_FALSE(s.hasKey("High"));
    EXPECT_TRUE(page.errors.empty());
}

TEST(RecordSettings, ADamagedRecordIsCopiedAsideAndTheGameStartsOnDefaults) {
    const std::vector<std::string> damaged = {"", "{", "[1, 2]", "42", "not json", "{\"High\": 3,}",
                                              std::string("{\"\xff\xfe\": 1}")};
    for (const std::string& text : damaged) {
        SCOPED_TRACE(testing::PrintToString(text));
        Page page;
        page.records.records[kName] = text;
        page.records.records[std::string(kName) + ".damaged-1"] = "an older copy";
        RecordSettings s = page.open();
        EXPECT_FALSE(s.hasKey("High"));
        EXPECT_EQ(s.setAside(), std::string(kName) + ".damaged-2");
        EXPECT_EQ(page.medium->records[s.setAside()], text);
        EXPECT_EQ(page.medium->records[std::string(kName) + ".damaged-1"], "an older copy");
        ASSERT_EQ(page.errors.size(), 1u);
        EXPECT_NE(page.errors[0].find("damaged"), std::string::npos) << page.errors[0];
        // The next save replaces the damaged record even with nothing set.
        ASSERT_TRUE(s.save());
        page.keep();
        RecordSettings again = page.open();
        EXPECT_TRUE(again.setAside().empty());
        EXPECT_EQ(page.errors.size(), 1u);
    }
}

TEST(RecordSettings, HandEditedValuesAreSkippedOneByOne) {
    Page page;
    page.records.records[kName] =
        R"({"High": 55, "word": "x", "big": 3000000000, "half": 1.5, "low": -2147483648, "list": [1], "yes": true})";
    RecordSettings s = page.open();
    EXPECT_EQ(s.getInt("High"), 55);
    EXPECT_EQ(s.getInt("low"), -2147483648);
    for (const char* key : {"word", "big", "half", "list", "yes"}) EXPECT_FALSE(s.hasKey(key)) << key;
    EXPECT_EQ(page.errors.size(), 5u);
    EXPECT_TRUE(s.setAside().empty());
}

TEST(RecordSettings, ARefusedWriteIsReportedAndRetriedOnTheNextSave) {
    Page page;
    RecordSettings s = page.open();
    s.setInt("High", 9);
    page.medium->refuse = true;
    EXPECT_FALSE(s.save());
    ASSERT_EQ(page.errors.size(), 1u);
    EXPECT_NE(page.errors[0].find("will retry"), std::string::npos) << page.errors[0];
    EXPECT_EQ(s.getInt("High"), 9);
    EXPECT_FALSE(page.medium->read(kName));

    page.medium->refuse = false;
    ASSERT_TRUE(s.save());
    page.keep();
    EXPECT_EQ(page.open().getInt("High"), 9);
}
