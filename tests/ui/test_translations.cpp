// The application's texts in another language: the catalogue the build
// compiled is found and loaded for the locale, and the windows speak it;
// without a catalogue (English) the texts stay as written.
#include "app/Translations.h"
#include "job/ui/WindowUniqueProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Removes what installTranslations installed, so the next test starts in English.
void removeTranslations()
{
    for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

} // namespace

TEST(Translations, TheCatalogueOfTheLocaleIsLoadedFromBesideTheProgram)
{
    const QStringList folders = translationFolders(QStringLiteral(MIRLONDA_BINARY_DIR));
    ASSERT_EQ(folders.size(), 2);
    EXPECT_TRUE(folders[0].endsWith(QStringLiteral("/share/mirlonda/translations")));
    EXPECT_EQ(folders[1], QStringLiteral(MIRLONDA_BINARY_DIR "/translations"));

    struct Case {
        const char *locale;
        bool found;
        QString title, cancel, step;
    } cases[] = {
        {"de_AT", true, QStringLiteral("Umwandlung"), QStringLiteral("Abbrechen"), QStringLiteral("Wird jetzt beendet …")},
        {"en_GB", false, QStringLiteral("Converting"), QStringLiteral("Cancel"), QStringLiteral("Stopping now…")},
        {"xx", false, QStringLiteral("Converting"), QStringLiteral("Cancel"), QStringLiteral("Stopping now…")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // A missing installed folder is passed over.
        EXPECT_EQ(installTranslations(QLocale(QString::fromLatin1(c.locale)),
                                      {QStringLiteral("/nonexistent/translations"), folders[1]}),
                  c.found);
        {
            Window_Unique_Progress window(nullptr);
            EXPECT_EQ(window.windowTitle(), c.title);
            EXPECT_EQ(window.btnCancel->text(), c.cancel);
            window.showCancelRequest(conversion::CancelRequest::AtOnce);
            EXPECT_EQ(window.labelCancel->text(), c.step);
        }
        removeTranslations();
    }
}
