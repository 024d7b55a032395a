#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The application's texts in the user's language: the catalogue
// "mirlonda_<language>.qm" installed beside the program, and Qt's own
// ("qtbase_<language>.qm") for the standard panels and buttons.

// Where the application's catalogues may lie, the first found wins: the
// installed folder (<prefix>/share/mirlonda/translations, relative to the
// program in <prefix>/bin) and, for a program run from its build folder,
// "translations" beside it.
QStringList translationFolders(const QString &applicationDir);

// Loads and installs the catalogues for `locale` (its languages in order of
// preference, e.g. de_AT, then de); true when the application's own was
// found. English needs none: the texts in the code are English. Call once,
// after the application object exists.
bool installTranslations(const QLocale &locale, const QStringList &folders);
