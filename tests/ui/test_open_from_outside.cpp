#include "tests/ui/PreviewSession.h"

#include "app/InstanceName.h"
#include "app/ui/InstanceChannel.h"
#include "preview/VideoFiles.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

#include <future>

#include <gtest/gtest.h>

using namespace previewtest;

namespace {

// Creates an empty file. The ASSERT leaves only this function, so a caller carries on after a
// failure and has to notice the missing file itself.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Runs `inspect` on the first modal widget of type T once it shows, while
// `ask` runs the modal question.
template <typename T, typename Ask>
void whileModal(const std::function<void(T *)> &inspect, Ask ask)
{
    // Set before inspect is called, because inspect may run the event loop itself and must not be
    // started a second time for the same question.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && !seen) {
            seen = true;
            // inspect normally closes the dialog. The modal loop inside ask cannot return before
            // this slot does, so w still exists when its visibility is checked afterwards.
            inspect(w);
            // A failed check leaves the question open: close it, so the test ends.
            if (w->isVisible())
                static_cast<QDialog *>(w)->done(QDialog::Rejected);
        }
    });
    // The timer has to run before ask is called: ask blocks until the dialog closes, and only its
    // event loop lets the timer fire.
    poll.start(20);
    ask();
    EXPECT_TRUE(seen);
}

// The names the panel lists (and lets the user pick) in its current folder.
QStringList listedNames(QFileDialog *panel)
{
    // "listView" is the object name inside Qt's own file dialog. A native system panel has no such
    // child, and the list would come back empty.
    auto *view = panel->findChild<QListView *>(QStringLiteral("listView"));
    if (!view)
        return {};
    QAbstractItemModel *model = view->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        // A file dialog may show files that do not match as greyed out instead of hiding them;
        // only enabled rows can be picked.
        if (model->flags(index) & Qt::ItemIsEnabled)
            names << index.data().toString();
    }
    // The order is by character code, so capitals come before small letters: "Holiday.Mpeg-4"
    // stands before "clip.mkv". The expected lists are written in that order.
    names.sort();
    return names;
}

// Returns whether the window accepted the last event sent: the drag entering if drop is false or
// the entry was refused, otherwise the drop. As with a real drag, a refused entry is not followed
// by a drop.
bool sendDrag(QWidget *window, const QList<QUrl> &urls, bool drop)
{
    // The events hold only a pointer to this object. It can live on the stack because sendEvent
    // delivers them before it returns.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted() || !drop)
        return enter.isAccepted();
    QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &dropped);
    return dropped.isAccepted();
}

} // namespace

TEST(OpenFromOutside, ThePanelOffersTheVideosAndAllFilesAndAnMkvOpens)
{
    Session s;
    const QString mkv = testenv::makeClip(QStringLiteral("clip.mkv"), 3, QStringLiteral("64x48"), QStringLiteral("5"),
                                          0);
    ASSERT_TRUE(s.openAndWaitForFrame(mkv));
    EXPECT_EQ(s.prompts->openFilters, openPanelFilters());
    // The spaces on both sides make sure that *.mkv is a pattern of its own within the list and
    // not part of a longer one.
    EXPECT_TRUE(s.prompts->openFilters.first().contains(QLatin1String(" *.mkv ")))
        << s.prompts->openFilters.first().toStdString();
    EXPECT_EQ(s.prompts->openFilters.last(), QStringLiteral("All files (*)"));
    ASSERT_TRUE(s.app.obj_Video);
    EXPECT_EQ(s.app.obj_Video->sPath(), mkv);
    EXPECT_EQ(s.app.obj_Video->sExtension(), QStringLiteral("mkv"));
}

TEST(OpenFromOutside, TheRealPanelListsVideosInAnyCaseAndAllFilesListsTheRest)
{
    const QString folder = testenv::freshFolder(QStringLiteral("panel"));
    for (const char *name : {"clip.mkv", "CLIP.MOV", "Holiday.Mpeg-4", "notes.txt", "sound.wav"})
        touch(folder + QLatin1Char('/') + QLatin1String(name));
    // The working folder belongs to the whole process, so it is put back once the panel has
    // closed; otherwise later tests would run in this one.
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder); // the panel opens in the working folder
    QWidget parent;
    QString chosen;
    whileModal<QFileDialog>(
        [&](QFileDialog *panel) {
            EXPECT_EQ(panel->nameFilters(), openPanelFilters());
            const QStringList videos = {"CLIP.MOV", "Holiday.Mpeg-4", "clip.mkv"};
            // The dialog's model reads the folder in the background and filters again after a
            // change, so the list is polled until it matches.
            EXPECT_TRUE(waitUntil([&] { return listedNames(panel) == videos; }, 5000))
                << listedNames(panel).join(' ').toStdString();
            panel->selectNameFilter(QStringLiteral("All files (*)"));
            const QStringList all = {"CLIP.MOV", "Holiday.Mpeg-4", "clip.mkv", "notes.txt", "sound.wav"};
            EXPECT_TRUE(waitUntil([&] { return listedNames(panel) == all; }, 5000))
                << listedNames(panel).join(' ').toStdString();
            // The user types the name and confirms.
            auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // A failure here leaves only the lambda; whileModal then finds the panel still open
            // and rejects it.
            ASSERT_TRUE(name);
            name->setText(QStringLiteral("clip.mkv"));
            // accept() is protected in QFileDialog but public in QDialog. Through the base class
            // the call is allowed, and being virtual it still runs the file dialog's own version.
            static_cast<QDialog *>(panel)->accept();
        },
        [&] { chosen = Prompts().chooseOpenFile(&parent, openPanelFilters()); });
    QDir::setCurrent(before);
    EXPECT_EQ(chosen, folder + QStringLiteral("/clip.mkv"));
}

TEST(OpenFromOutside, AVideoDroppedOntoTheWindowOpensAsWithOpen)
{
    Session s;
    const QString folder = testenv::freshFolder(QStringLiteral("drops"));
    const QString clip = folder + QStringLiteral("/Dropped Clip.mp4");
    // A copy under a name with a space has its own path, which tells it from longClip() in the
    // checks below, and the space has to survive the way through the URL.
    ASSERT_TRUE(QFile::copy(longClip(), clip));

    // A drag that brings no single local file is refused at once.
    EXPECT_FALSE(sendDrag(&s.window, {QUrl::fromLocalFile(clip), QUrl::fromLocalFile(longClip())}, false));
    EXPECT_FALSE(sendDrag(&s.window, {QUrl::fromLocalFile(folder)}, false));
    EXPECT_FALSE(sendDrag(&s.window, {QUrl(QStringLiteral("https://www.mirlonda.org/clip.mp4"))}, false));
    EXPECT_FALSE(s.app.obj_Video);

    // A leftover from an earlier cut: opening by drop has to set the end back to 100, as the check
    // below expects.
    s.app.f_Cut_Percent_Maior = 40;
    EXPECT_TRUE(sendDrag(&s.window, {QUrl::fromLocalFile(clip)}, true));
    ASSERT_TRUE(waitUntil([&] { return s.app.obj_Video && s.app.sliderPos->doubleValue() == 10; }, 5000));
    EXPECT_EQ(s.app.obj_Video->sPath(), clip);
    EXPECT_EQ(s.app.obj_Video->sFilenameAlone(), QStringLiteral("Dropped Clip.mp4"));
    EXPECT_EQ(s.app.f_Cut_Percent_Maior, 100.0f);
    // 10 % of the 125 s clip.
    EXPECT_EQ(s.app.labelCurrentTime->text(), QStringLiteral("00:00:12.500"));
    EXPECT_TRUE(s.prompts->openFilters.isEmpty()); // no panel was shown
    EXPECT_TRUE(s.prompts->alerts.isEmpty());

    // A source that no longer hands its data over at the drop: the file it
    // offered while dragging is opened.
    {
        QMimeData offered, emptied;
        offered.setUrls({QUrl::fromLocalFile(longClip())});
        // The format is still announced but holds no addresses, so at the drop the window has to
        // rely on what it remembered from the drag entering.
        emptied.setData(QStringLiteral("text/uri-list"), QByteArray());
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &offered, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&s.window, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &emptied, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&s.window, &dropped);
        ASSERT_TRUE(waitUntil([&] { return s.app.obj_Video->sPath() == longClip(); }, 5000));
    }
    // Opens the copy again, so that the path checked at the end differs from that of the clip
    // opened just before.
    ASSERT_TRUE(sendDrag(&s.window, {QUrl::fromLocalFile(clip)}, true));
    ASSERT_TRUE(waitUntil([&] { return s.app.obj_Video->sPath() == clip; }, 5000));

    // A dropped file the tool cannot read says so and keeps the open video.
    const QString notes = folder + QStringLiteral("/notes.txt");
    touch(notes);
    // The drop is accepted because it is a single local file. Whether the tool can read it turns
    // out only afterwards, and the alert reports it.
    EXPECT_TRUE(sendDrag(&s.window, {QUrl::fromLocalFile(notes)}, true));
    ASSERT_TRUE(waitUntil([&] { return !s.prompts->alerts.isEmpty(); }, 5000));
    EXPECT_EQ(s.prompts->alerts.first().message, QStringLiteral("Error"));
    EXPECT_TRUE(s.prompts->alerts.first().informative.contains(QLatin1String("notes.txt")));
    EXPECT_EQ(s.app.obj_Video->sPath(), clip);
}

TEST(OpenFromOutside, AnErrorAlertIsWideEnoughForAPath)
{
    // A long path without spaces: its slashes and hyphens are places where a text layout may break
    // the line.
    const QString path = QStringLiteral("/home/someone/Videos/Holidays-2026/Lisbon/day-three-tram-ride-at-dusk.mkv");
    const QString informative = QStringLiteral("\"%1\" could not be opened. It is not a video the media tool can read; "
                                               "choose another file.")
                                    .arg(path);
    QWidget parent;
    // No button has the index -1, so the 0 checked at the end must come from the alert.
    int answer = -1;
    whileModal<QMessageBox>(
        [&](QMessageBox *box) {
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_TRUE(label);
            (void)QTest::qWaitForWindowExposed(box);
            const QString word = QLatin1Char('"') + path + QLatin1Char('"');
            // The width of the path in the label's own font, quotes included, as the alert shows
            // it. The font differs between systems, so a fixed number of pixels would not do.
            const int needed = label->fontMetrics().horizontalAdvance(word);
            EXPECT_GE(label->width(), needed) << "label " << label->width() << " px, the path needs " << needed;
            // The path stays on one line: the text is as tall as its lines of whole words.
            const QRect laidOut = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                                    Qt::TextWordWrap, word);
            EXPECT_EQ(laidOut.height(), label->fontMetrics().lineSpacing());
            // The alert is given a button labelled "Close" and need not have a standard Ok; then
            // its first button is clicked. The click ends the modal call, which returns the
            // button's index.
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->buttons().first()->click();
        },
        [&] { answer = Prompts().alert(&parent, QStringLiteral("Error"), informative, {QStringLiteral("Close")}); });
    EXPECT_EQ(answer, 0);
}

TEST(OpenFromOutside, AnAlertOfShortWordsIsNoNarrowColumnAndKeepsAPathInASentenceWhole)
{
    // The sentence the job shows when the output would replace the source:
    // short words, and a path in brackets inside the text.
    const QString path = QStringLiteral("/tmp/qa/pan1080.mp4");
    const QString informative = QStringLiteral("The converted video would be written over the source video itself "
                                               "(%1). Choose another output folder.")
                                    .arg(path);
    QWidget parent;
    whileModal<QMessageBox>(
        [&](QMessageBox *box) {
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_TRUE(label);
            (void)QTest::qWaitForWindowExposed(box);
            const QFontMetrics metrics = label->fontMetrics();
            // Measured in average characters, so the limit follows the font. Without a long word
            // to widen it, a message box could wrap this text into a narrow column.
            EXPECT_GE(label->width(), 40 * metrics.averageCharWidth()) << "label " << label->width() << " px";
            // Lay the shown text out at the label's width: no line ends in a slash.
            QTextLayout layout(label->text(), label->font());
            QTextOption option;
            // Breaks lines only between words, so a line ending in a slash would mean that the
            // path itself had been split.
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // A line has no text until its width is set, so this must come before textStart
                // and textLength are read.
                line.setLineWidth(label->width());
                const QString shown = label->text().mid(line.textStart(), line.textLength()).trimmed();
                EXPECT_FALSE(shown.endsWith(QLatin1Char('/'))) << shown.toStdString();
            }
            // The label's text may contain U+2060, the invisible word joiner that forbids a line
            // break at its place. It is taken out before the comparison, so that only the visible
            // text counts.
            layout.endLayout();
            // What is shown reads as what was asked for.
            EXPECT_EQ(QString(label->text()).remove(QChar(0x2060)), informative);
            box->buttons().first()->click();
        },
        [&] { Prompts().alert(&parent, QStringLiteral("Error"), informative, {QStringLiteral("Close")}); });
}

// A later start hands its file over the instance channel: the running window
// opens it, asks first while a conversion runs, and waits while a panel or
// an alert is up.
TEST(SecondStart, HandsItsFileToTheRunningWindow)
{
    Session s;
    const QString socket = QDir(testenv::freshFolder(QStringLiteral("run"))).filePath(QStringLiteral("channel"));
    InstanceChannel channel(socket);
    ASSERT_TRUE(channel.listen());
    QObject::connect(&channel, &InstanceChannel::fileReceived, &s.app, &AppDelegate::openFromAnotherStart);
    // The later start, in a thread of its own as it would be in a process of its own.
    auto handOver = [&](const QString &path) {
        std::future<bool> taken = std::async(std::launch::async,
                                             [&, path] { return InstanceChannel(socket).handOver(path); });
        EXPECT_TRUE(waitUntil([&] { return taken.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return taken.get();
    };
    const QString first = longClip();
    ASSERT_TRUE(handOver(first));
    ASSERT_TRUE(waitUntil([&] { return s.app.obj_Video && s.app.obj_Video->sPath() == first; }));

    // During a conversion: asked first; "Keep Converting" keeps it.
    const QString second = testenv::makeClip(QStringLiteral("second.mp4"), 3, QStringLiteral("64x48"),
                                             QStringLiteral("5"), 0);
    s.app.m_b_Saving = true;
    s.prompts->alertAnswers.push_back(0);
    ASSERT_TRUE(handOver(second));
    ASSERT_TRUE(waitUntil([&] { return !s.prompts->alerts.isEmpty(); }));
    EXPECT_EQ(s.prompts->alerts.last().message, QStringLiteral("Open another video?"));
    EXPECT_EQ(s.prompts->alerts.last().buttons,
              (QStringList{QStringLiteral("Keep Converting"), QStringLiteral("Stop and Open")}));
    QTest::qWait(300);
    EXPECT_EQ(s.app.obj_Video->sPath(), first);
    // "Stop and Open": the job stops, then the file opens.
    s.prompts->alertAnswers.push_back(1);
    ASSERT_TRUE(handOver(longClip()));
    ASSERT_TRUE(waitUntil([&] { return s.prompts->alerts.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !s.app.m_b_Saving; }));
    s.app.m_b_Saving = false;

    // While an alert is up the file waits for it to close, then opens.
    QMessageBox box(QMessageBox::Information, QStringLiteral("busy"), QStringLiteral("busy"), QMessageBox::Ok,
                    &s.window);
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(handOver(second));
        QTest::qWait(500);
        EXPECT_EQ(s.app.obj_Video->sPath(), first);
        box.accept();
    });
    box.exec();
    ASSERT_TRUE(waitUntil([&] { return s.app.obj_Video->sPath() == second; }));

    // Where nothing listens the hand-over fails, and the start goes on.
    EXPECT_FALSE(InstanceChannel(QDir(testenv::home()).filePath(QStringLiteral("none"))).handOver(first, 500));
    EXPECT_FALSE(InstanceChannel(std::nullopt).handOver(first, 500));
}

TEST(SecondStart, TheChannelIsPerUserAndDisplayInTheRuntimeFolderOnly)
{
    const QString run = testenv::freshFolder(QStringLiteral("runtime"));
    EXPECT_EQ(instanceSocketPath(run, 1000, QStringLiteral("0")),
              QDir(run).filePath(QStringLiteral("mirlonda-1000-0.socket")));
    EXPECT_NE(instanceSocketPath(run, 1000, QStringLiteral("0")), instanceSocketPath(run, 1001, QStringLiteral("0")));
    EXPECT_NE(instanceSocketPath(run, 1000, QStringLiteral("0")), instanceSocketPath(run, 1000, QStringLiteral("1")));
    // No runtime folder (or none that exists): no channel, never a shared folder.
    EXPECT_FALSE(instanceSocketPath(QString(), 1000, QStringLiteral("0")));
    EXPECT_FALSE(instanceSocketPath(run + QStringLiteral("/missing"), 1000, QStringLiteral("0")));
    EXPECT_FALSE(instanceSocketPath(QStringLiteral("relative"), 1000, QStringLiteral("0")));
    EXPECT_EQ(displayName(QStringLiteral("wayland-0"), QStringLiteral(":1"), QStringLiteral("xcb")),
              QStringLiteral("wayland-0"));
    EXPECT_EQ(displayName(QString(), QStringLiteral("host:1.0"), QStringLiteral("xcb")), QStringLiteral("host1.0"));
    EXPECT_EQ(displayName(QString(), QString(), QStringLiteral("offscreen")), QStringLiteral("offscreen"));
    EXPECT_EQ(displayName(QString(), QStringLiteral("/../:"), QString()), QStringLiteral("..")); // never a path
    // Messages: complete or nothing.
    const QByteArray message = instanceMessage(QStringLiteral("/v/ä b.mp4"));
    EXPECT_EQ(pathFromInstanceMessage(message), QStringLiteral("/v/ä b.mp4"));
    EXPECT_FALSE(pathFromInstanceMessage(message.left(message.size() - 1)));
    EXPECT_FALSE(pathFromInstanceMessage(QByteArrayLiteral("GET / HTTP/1.0\r\n\0")));
    EXPECT_EQ(pathFromInstanceMessage(instanceMessage(QString())), QString());
}
