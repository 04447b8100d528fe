// windows_test_support.h: what the window tests share: one Qt application
// for the test program and settings kept in a scratch folder.
#pragma once

#include "drevlund_resources.h"
#include "sample_tags.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_groups.h"
#include "test_support.h"

#include <QApplication>
#include <QSettings>

#include <string>

// The test program's Qt application, made on first use (offscreen), with the
// editor's resource tables installed as the editor installs them.
inline QApplication *test_application()
{
	static int argument_count = 1;
	static char name[] = "windows_tests";
	static char *arguments[] = {name, nullptr};
	static QApplication *application = nullptr;
	if (!application)
	{
		qputenv("QT_QPA_PLATFORM", "offscreen");
		application = new QApplication(argument_count, arguments);
		QGuiApplication::setQuitOnLastWindowClosed(false);
		drevlund_resources_install();
	}
	return application;
}

// Points the user's settings at a scratch folder for the life of the object.
class scratch_settings
{
public:
	scratch_settings()
	{
		test_application();
		QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.path()));
		QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.path()));
	}
	std::string file(const std::string &company, const std::string &application) const
	{
		return folder.path() + "/" + company + "/" + application + ".conf";
	}

private:
	scratch_folder folder;
};

// Lets Qt deliver what is waiting.
inline void process_events()
{
	for (int pass = 0; pass < 3; pass++) QCoreApplication::processEvents();
}

// The tag of the sample map with this name in the tag store; NONE when the
// store has none.
inline int32_t sample_map_tag(const char *name)
{
	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = MESH_GROUP_TAG;
	snprintf(filter.name, sizeof(filter.name), "%s", name);
	int32_t tag_index = NONE;
	return tag_file_query(&filter, &tag_index, 1) == 1 ? tag_index : NONE;
}

// The first (smallest) sample map's tag.
inline int32_t small_sample_map_tag()
{
	for (const sample_tag *sample = sample_map_tags; sample->name; sample++)
	{
		if (sample->group_tag == MESH_GROUP_TAG) return sample_map_tag(sample->name);
	}
	return NONE;
}
