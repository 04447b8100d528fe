// profile_settings.cpp: integers in sections of the user's settings.

#include "profile_settings.h"

#include <QSettings>

// Keeps integers under section and key names in the settings of one company and application. Only
// the two names are stored; each operation opens its own QSettings from them, and Qt lets such
// objects in one process see each other's changes before these reach the file.
profile_settings::profile_settings(const QString &company, const QString &application)
	: company_key(company), application_key(application)
{
}

// QSettings groups use "/" as a separator; section names are plain words.
static QString settings_key(const char *section, const QString &key)
{
	return QString::fromUtf8(section) + QLatin1Char('/') + key;
}

int profile_settings::read_int(const char *section, const QString &key, int default_value) const
{
	QSettings settings(company_key, application_key);
	QVariant value = settings.value(settings_key(section, key));
	if (!value.isValid()) return default_value;
	bool is_integer = false;
	// Converted and not checked by type, since a settings file may give back text: "12" reads as
	// 12, "abc" as the default.
	int result = value.toInt(&is_integer);
	return is_integer ? result : default_value;
}

void profile_settings::write_int(const char *section, const QString &key, int value)
{
	QSettings settings(company_key, application_key);
	settings.setValue(settings_key(section, key), value);
}

bool profile_settings::flush()
{
	QSettings settings(company_key, application_key);
	settings.sync();
	return settings.status() == QSettings::NoError;
}
