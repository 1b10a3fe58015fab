/*
 * Checks the text side of the update offer with tables of inputs and exact expected outputs.
 * Release notes in Markdown are reduced to plain text and cut to a limit, and that text then
 * becomes part of the offer. The time stamp of the last check is parsed from text and compared
 * with a current time passed in as an argument, so a fixed moment replaces the clock.
 */
#include "update_text.h"

#include <gtest/gtest.h>

TEST(ReleaseNotes, TheNewSectionOrEverything) {
  struct Case {
    const char* what;
    std::string notes;
    std::string text;
  } cases[] = {
      {"what's new, then fixes", "## What's New\r\n- **Faster** builds\n\n## Fixes\n- a crash", "- Faster builds"},
      {"no heading with new: all, headings without marks",
       "# Release 1.2\n\nSome `code` and [the page](https://example.org).\n### Fixes ###\n- one",
       "Release 1.2\n\nSome code and the page.\nFixes ###\n- one"},
      {"only the first new section; a later one is an ordinary heading", "intro\n## New features\n- a\n## News\n- b",
       "- a"},
      {"a new section that is empty", "## What's new\n## Fixes\n- x", ""},
      {"blank lines at the start vanish, runs collapse", "\n\n \na\n\n\n\nb  \n\n", "a\n\nb"},
      {"a heading of marks only becomes an empty line", "a\n##\ntext", "a\n\ntext"},
  };
  // The limit of 900 lies far above these texts, so a difference here comes from choosing the
  // section or removing marks, not from the cut.
  for (const Case& c : cases) EXPECT_EQ(releaseNotesText(c.notes, 900), c.text) << c.what;
}

// The limit counts bytes of kept text and the three dots come on top, so a cut text may be 903
// bytes long.
TEST(ReleaseNotes, LongNotesAreCutAtASpaceOrACharacterBoundary) {
  EXPECT_EQ(releaseNotesText(std::string(1000, 'a'), 900), std::string(900, 'a') + "...");
  // 899 letters, then a two-byte character across the limit: cut before it.
  EXPECT_EQ(releaseNotesText(std::string(899, 'a') + "\xC3\xA9" + std::string(99, 'b'), 900),
            std::string(899, 'a') + "...");
  // The cut goes back to the blank at offset 500, although 399 of the b's would still fit within
  // 900.
  EXPECT_EQ(releaseNotesText(std::string(500, 'a') + " " + std::string(600, 'b'), 900), std::string(500, 'a') + "...");
  EXPECT_EQ(releaseNotesText(" " + std::string(1000, 'a'), 900).size(), 903u);  // a space at 0 does not count
  // Exactly at the limit nothing is lost, so no dots may appear.
  EXPECT_EQ(releaseNotesText(std::string(900, 'a'), 900), std::string(900, 'a'));
}

// Only complete marks vanish: a link needs its ] directly followed by ( and a closing ).
// Unfinished links and single stars stay as typed.
TEST(ReleaseNotes, InlineMarkdown) {
  struct Case {
    const char* line;
    const char* text;
  } cases[] = {
      {"**bold** and *one*", "bold and *one*"},
      {"`code`", "code"},
      {"see [the page](https://x.org/a) now", "see the page now"},
      {"[unclosed", "[unclosed"},
      {"[a](b", "[a](b"},
      {"end [", "end ["},
      {"[a] (b)", "[a] (b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(stripMarkdown(c.line), c.text) << c.line;
}

TEST(UpdateOffer, TextWithNotesAndSize) {
  update::Release release;
  release.version = "0.2.0";
  release.notes = "## What's New\n- **Faster** builds\n## Fixes\n- a crash";
  release.size = 1;
  EXPECT_EQ(
      offerText(release, "0.1.1"),
      "Vantor Deveda 0.2.0 is out. You have 0.1.1.\n\nWhat is new:\n- Faster builds\n\nUpdating downloads about 1 "
      "MB and then REBUILDS THE GAME from your disc image. That takes a few minutes and shows its progress. "
      "Your saves, settings, texture packs and HD movies are kept.\n\nUpdate now?");

  // Sizes round up to whole units of 1048576 bytes, so one byte more than a unit shows 2 MB. For
  // UINT64_MAX the result is 2^44; adding 1048575 before the division would wrap around and show
  // 0. A size of 0 means unknown and names no number.
  struct Size {
    std::uint64_t bytes;
    const char* shown;
  } sizes[] = {
      {1, "about 1 MB"},
      {1048576, "about 1 MB"},
      {1048577, "about 2 MB"},
      {0, "the new version"},
      {UINT64_MAX, "about 17592186044416 MB"},  // no overflow near 2^64
  };
  // Without notes the "What is new" heading must go too, which the loop checks for each size.
  release.notes.clear();
  for (const Size& s : sizes) {
    release.size = s.bytes;
    const std::string text = offerText(release, "0.1.1");
    EXPECT_NE(text.find(std::string("Updating downloads ") + s.shown + " and then"), std::string::npos) << s.bytes;
    EXPECT_EQ(text.find("What is new"), std::string::npos);
  }
}

// Text without a leading number, or with one that does not fit, reads as 0. The table below treats
// 0 as a missing stamp, so a damaged stamp leads to a check instead of blocking it.
TEST(UpdateStamp, ADayBetweenAutomaticChecks) {
  struct Stamp {
    const char* text;
    std::int64_t time;
  } stamps[] = {
      {"1700000000\r\n", 1700000000}, {"", 0}, {"abc", 0}, {"-5\r\n", -5}, {"12abc", 12},
      {"99999999999999999999", 0},  // does not fit
  };
  for (const Stamp& s : stamps) EXPECT_EQ(lastCheckTime(s.text), s.time) << s.text;
  EXPECT_EQ(lastCheckText(1700000000), "1700000000\r\n");
  EXPECT_EQ(lastCheckTime(lastCheckText(-42)), -42);

  // A check is due from 86,400 seconds on, which is 24 hours. A stamp in the future is due as
  // well; otherwise a clock once set ahead would hold back checks until that time came.
  const std::int64_t now = 1700000000;
  struct Due {
    const char* what;
    std::int64_t stamp;
    bool due;
  } dues[] = {
      {"86,399 s ago", now - 86399, false},
      {"86,400 s ago", now - 86400, true},
      {"now", now, false},
      {"in the future", now + 10, true},
      {"missing", 0, true},
      {"negative", -1, true},
  };
  for (const Due& d : dues) EXPECT_EQ(checkIsDue(d.stamp, now), d.due) << d.what;
}
