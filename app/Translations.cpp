#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QStringList translationFolders(const QString &applicationDir)
{
    const QDir dir(applicationDir);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("../share/mirlonda/translations"))),
            QDir::cleanPath(dir.filePath(QStringLiteral("translations")))};
}

bool installTranslations(const QLocale &locale, const QStringList &folders)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Parented to the application: they live as long as it does.
    auto *qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    for (const QString &folder : folders) {
        auto *own = new QTranslator(app);
        if (own->load(locale, QStringLiteral("mirlonda"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(own);
            return true;
        }
        delete own;
    }
    return false;
}
