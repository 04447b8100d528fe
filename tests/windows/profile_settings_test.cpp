// Tests of the profile settings: integers in sections, defaults for absent
// and unreadable values.

#include "library/profile_settings.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

namespace {

// Checks that integers written under a section and key come back, and that a missing or
// non-numeric value gives the caller's default. Values are also written or read behind the
// profile's back, through QSettings and the file itself, to pin down the stored form.
TEST(profile_settings, absent_and_unreadable_values_give_the_default)
{
	scratch_settings folder;
	profile_settings profile(QStringLiteral("Orvask"), QStringLiteral("WinDrevlund"));
	EXPECT_EQ(profile.read_int("Window Positions", QStringLiteral("screenWindowX"), 200), 200);
	{
		QSettings settings(QStringLiteral("Orvask"), QStringLiteral("WinDrevlund"));
		// "left" is no integer, so the read below gives 200; the text "-40" converts, so its
		// default of 50 goes unused.
		settings.setValue(QStringLiteral("Window Positions/screenWindowX"), QStringLiteral("left"));
		settings.setValue(QStringLiteral("Window Positions/screenWindowY"), QStringLiteral("-40"));
	}
	EXPECT_EQ(profile.read_int("Window Positions", QStringLiteral("screenWindowX"), 200), 200);
	EXPECT_EQ(profile.read_int("Window Positions", QStringLiteral("screenWindowY"), 50), -40);
}

TEST(profile_settings, values_are_kept_per_section_and_in_the_companys_file)
{
	scratch_settings folder;
	profile_settings profile(QStringLiteral("Orvask"), QStringLiteral("WinDrevlund"));
	profile.write_int("Window Positions", QStringLiteral("toolsWindowX"), 17);
	profile.write_int("Other", QStringLiteral("toolsWindowX"), 99);
	// The flush has to come before the file is read, since written values may still be only in
	// memory.
	ASSERT_TRUE(profile.flush());
	EXPECT_EQ(profile.read_int("Window Positions", QStringLiteral("toolsWindowX"), 0), 17);
	EXPECT_EQ(profile.read_int("Other", QStringLiteral("toolsWindowX"), 0), 99);

	std::string contents = read_whole_file(folder.file("Orvask", "WinDrevlund"));
	// The section's space is stored percent-encoded, so a search for the plain name would fail.
	EXPECT_NE(contents.find("[Window%20Positions]\ntoolsWindowX=17"), std::string::npos) << contents;
	EXPECT_NE(contents.find("[Other]\ntoolsWindowX=99"), std::string::npos) << contents;

	// Another application name under the same organization has its own values, so the default of
	// -1 comes back.
	profile_settings other(QStringLiteral("Orvask"), QStringLiteral("SomethingElse"));
	EXPECT_EQ(other.read_int("Window Positions", QStringLiteral("toolsWindowX"), -1), -1);
}

} // namespace
