// profile_settings.h: the user's profile settings, integers in named
// sections under a company key and an application key. On Linux they live in
// ~/.config/<company>/<application>.conf (QSettings, native format).
#pragma once

#include <QString>

class profile_settings
{
public:
	profile_settings(const QString &company, const QString &application);

	// The stored integer, or default_value when the key is absent or does not
	// hold an integer.
	int read_int(const char *section, const QString &key, int default_value) const;
	void write_int(const char *section, const QString &key, int value);

	// Writes what is pending to the file; false when it could not be written.
	bool flush();

	const QString &company() const { return company_key; }
	const QString &application() const { return application_key; }

private:
	QString company_key;
	QString application_key;
};
