// The application's texts in another language: the catalogue the build
// compiled is found and loaded for the locale, and the windows speak it;
// without a catalogue (English) the texts stay as written.
#include "app/Translations.h"
#include "job/ui/WindowUniqueProgress.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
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

namespace {

struct CatalogueMessage {
    QString context, source;
    bool numerus = false;
    QStringList translations; // one, or one per plural form
    QString type;             // "unfinished", "vanished", "obsolete" or ""
};

QList<CatalogueMessage> readCatalogue(const QString &path)
{
    QList<CatalogueMessage> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    CatalogueMessage m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("name"))
            context = xml.readElementText();
        else if (name == QLatin1String("message"))
            m = {context, {}, xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes"), {}, {}};
        else if (name == QLatin1String("source"))
            m.source = xml.readElementText();
        else if (name == QLatin1String("translation")) {
            m.type = xml.attributes().value(QLatin1String("type")).toString();
            if (m.numerus) {
                while (xml.readNextStartElement())
                    m.translations << xml.readElementText();
            } else {
                m.translations << xml.readElementText();
            }
            messages << m;
        }
    }
    return messages;
}

// The placeholders of a text: %1 … %9, %n, and Qt's %p of progress bars.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%([1-9]|n|p)"));
    QStringList found;
    for (const QRegularExpressionMatch &m : marker.globalMatch(text))
        found << m.captured(0);
    found.sort();
    return found;
}

} // namespace

// Every text the program shows has its German translation: each one the
// sources hold (the build's catalogue), none left unfinished or marked as
// gone, every placeholder kept and counted texts with a form for each
// German plural.
TEST(Translations, GermanIsComplete)
{
    const QList<CatalogueMessage> sources =
        readCatalogue(QStringLiteral(MIRLONDA_BINARY_DIR "/translations/mirlonda.ts"));
    const QList<CatalogueMessage> german =
        readCatalogue(QStringLiteral(MIRLONDA_SOURCE_DIR "/translations/mirlonda_de.ts"));
    ASSERT_GT(sources.size(), 150);
    QHash<QPair<QString, QString>, CatalogueMessage> byText;
    for (const CatalogueMessage &m : german) {
        SCOPED_TRACE(qPrintable(m.context + QStringLiteral(": ") + m.source));
        EXPECT_TRUE(m.type.isEmpty()) << "marked " << qPrintable(m.type);
        byText.insert({m.context, m.source}, m);
    }
    int counted = 0;
    for (const CatalogueMessage &s : sources) {
        SCOPED_TRACE(qPrintable(s.context + QStringLiteral(": ") + s.source));
        const auto found = byText.constFind({s.context, s.source});
        ASSERT_NE(found, byText.constEnd()) << "not translated";
        const CatalogueMessage &t = *found;
        EXPECT_EQ(t.numerus, s.numerus);
        ASSERT_EQ(t.translations.size(), s.numerus ? 2 : 1) << "German has two plural forms";
        for (const QString &text : t.translations) {
            EXPECT_FALSE(text.trimmed().isEmpty() && !s.source.trimmed().isEmpty());
            QStringList wanted = placeholders(s.source);
            if (s.numerus && !wanted.contains(QStringLiteral("%n")))
                wanted << QStringLiteral("%n");
            wanted.sort();
            EXPECT_EQ(placeholders(text), wanted) << qPrintable(text);
        }
        counted += s.numerus;
    }
    EXPECT_GE(counted, 2); // the counted texts use plural forms
}
