// The written pages in a real browser: headless Chromium, driven through
// its DevTools protocol on a pair of pipes (--remote-debugging-pipe: one
// JSON message per NUL-terminated chunk, commands on fd 3, answers and
// events on fd 4), opens the article list, clicks a ">>>" link as a person
// would and looks at the record sheet in the pop-up window it opens.
#include "TestSupport.h"

#include "app/Feedback.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "output/HtmlPages.h"
#include "storage/Database.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <memory>

namespace {

#ifdef Q_OS_UNIX

// A Chromium process and the two ends of its protocol pipes.
class Browser
{
public:
    // When the process still runs, the browser is first asked to close over the pipe (5 s for the
    // answer). If it has not exited 5 s later, it is killed. Only then are the parent's pipe ends
    // closed.
    ~Browser()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // m_toBrowser is still -1 when start never got as far as the pipes, and then no
            // command is written.
            if (m_toBrowser >= 0)
                call(QStringLiteral("Browser.close"), {}, QString(), 5000);
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        // -1 marks an end that start never set, so only descriptors that start opened are closed.
        for (int fd : {m_toBrowser, m_fromBrowser})
            if (fd >= 0)
                ::close(fd);
    }

    // Creates two pipes. The child gets the read end of one as fd 3 and the write end of the other
    // as fd 4; the parent keeps the opposite ends. The browser then starts headless, with a
    // profile folder of the caller's. Returns false, with error set, when a pipe cannot be made or
    // the process does not start within 20 s.
    bool start(const QString &program, const QString &profile, QString &error)
    {
        // "in" carries commands: the parent writes in[1] and the child reads in[0]. "out" carries
        // answers: the child writes out[1] and the parent reads out[0].
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            error = QStringLiteral("pipe");
            return false;
        }
        // Above 4 and closed on exec, so that only the copies made for the
        // child as 3 and 4 reach it.
        const int childIn = ::fcntl(in[0], F_DUPFD_CLOEXEC, 10);
        const int childOut = ::fcntl(out[1], F_DUPFD_CLOEXEC, 10);
        m_toBrowser = ::fcntl(in[1], F_DUPFD_CLOEXEC, 10);
        m_fromBrowser = ::fcntl(out[0], F_DUPFD_CLOEXEC, 10);
        // After this each pipe end exists once, at 10 or above, and closes on exec.
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        // The modifier runs in the child before exec. dup2's copies do not close on exec, so fds 3
        // and 4 survive while every copy at 10 or above is dropped.
        m_process.setChildProcessModifier([childIn, childOut] {
            ::dup2(childIn, 3);
            ::dup2(childOut, 4);
        });
        // The browser's error output joins the test's. Its standard output is thrown away, so
        // unread output cannot pile up in a pipe.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // The profile folder keeps the run apart from any user profile. about:blank is the first
        // page, which waitLoaded does not count as loaded.
        m_process.start(program,
                        {QStringLiteral("--headless"), QStringLiteral("--remote-debugging-pipe"),
                         QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                         QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                         QStringLiteral("--hide-scrollbars"), QStringLiteral("--user-data-dir=") + profile,
                         QStringLiteral("--window-size=1000,800"), QStringLiteral("about:blank")});
        // The parent's copies of the child's ends are closed whether or not the start worked. If
        // the parent kept the answer pipe's write end, next's read would never see end of file
        // once the browser has gone.
        const bool started = m_process.waitForStarted(20000);
        ::close(childIn);
        ::close(childOut);
        if (!started)
            error = m_process.errorString();
        return started;
    }

    // Sends a command and waits for its answer; events read meanwhile are
    // kept. An empty object when no answer came in time.
    QJsonObject call(const QString &method, const QJsonObject &params = {},
                     const QString &session = QString(), int timeoutMs = 20000)
    {
        QJsonObject message{{QStringLiteral("id"), ++m_lastId},
                            {QStringLiteral("method"), method},
                            {QStringLiteral("params"), params}};
        if (!session.isEmpty())
            message.insert(QStringLiteral("sessionId"), session);
        QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
        // The NUL byte ends the message, since the pipe carries one JSON message per
        // NUL-terminated chunk.
        bytes.append('\0');
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_toBrowser, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return {};
            done += n;
        }
        // The deadline starts after the write, so timeoutMs bounds only the wait for the answer.
        const QDeadlineTimer deadline(timeoutMs);
        while (true) {
            const QJsonObject reply = next(deadline);
            if (reply.isEmpty())
                return {};
            // A message without an id reads as 0 and ids start at 1, so an event never ends the
            // wait.
            if (reply.value(QStringLiteral("id")).toInt() == m_lastId)
                return reply;
            m_events.append(reply);
        }
    }

    // The first event of that method whose params pass the test, waiting
    // for it when none has come yet.
    QJsonObject waitEvent(const QString &method, const std::function<bool(const QJsonObject &)> &wanted,
                          int timeoutMs = 20000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (qsizetype i = 0;; ++i) {
            if (i == m_events.size()) {
                const QJsonObject event = next(deadline);
                if (event.isEmpty())
                    return {};
                m_events.append(event);
            }
            const QJsonObject &event = m_events.at(i);
            if (event.value(QStringLiteral("method")).toString() == method &&
                wanted(event.value(QStringLiteral("params")).toObject()))
                return event;
        }
    }

    // The value of an expression evaluated in the page of the session.
    QJsonValue evaluate(const QString &session, const QString &expression)
    {
        // returnByValue asks for the value itself in JSON, found at result.result.value. When any
        // level is missing the value is undefined, and toString then gives an empty string.
        const QJsonObject reply = call(
            QStringLiteral("Runtime.evaluate"),
            {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}}, session);
        return reply.value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("value"));
    }

private:
    // Returns the first complete NUL-terminated message in m_buffer, and reads more only when none
    // is complete, so bytes of a following message stay for the next call. Waits in poll slices of
    // at most 1 s. Returns empty when the deadline passes, on a poll error other than EINTR, on
    // end of file or on a read error. A chunk that is not a JSON object also gives an empty
    // object.
    QJsonObject next(const QDeadlineTimer &deadline)
    {
        while (true) {
            const qsizetype end = m_buffer.indexOf('\0');
            if (end >= 0) {
                const QByteArray chunk = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return QJsonDocument::fromJson(chunk).object();
            }
            const qint64 left = deadline.remainingTime();
            if (left == 0)
                return {};
            pollfd p{m_fromBrowser, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(qMin<qint64>(left, 1000)));
            if (ready < 0 && errno != EINTR)
                return {};
            // A timed-out slice or an interrupted poll goes round again and checks the deadline
            // first.
            if (ready <= 0)
                continue;
            char data[65536];
            const ssize_t n = ::read(m_fromBrowser, data, sizeof data);
            if (n <= 0)
                return {};
            m_buffer.append(data, n);
        }
    }

    // The browser process, the parent's two pipe ends (-1 until start sets them), the id of the
    // last command sent, bytes read but not yet split, and every message read that was not an
    // awaited answer, in arrival order.
    QProcess m_process;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    int m_lastId = 0;
    QByteArray m_buffer;
    QList<QJsonObject> m_events;
};

// Waits until the session's page has loaded; its address then.
QString waitLoaded(Browser &browser, const QString &session)
{
    // Asks every 100 ms, up to 20 s, for the address of a completely loaded page. The 20 s are
    // measured around the evaluate calls, each of which may wait up to 20 s on its own.
    // about:blank counts as not loaded, so the first page of a target is not taken for the one
    // asked for. Empty on timeout, which fails the callers' endsWith checks.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        const QJsonValue state = browser.evaluate(
            session, QStringLiteral("document.readyState === 'complete' ? location.href : ''"));
        if (!state.toString().isEmpty() && state.toString() != QLatin1String("about:blank"))
            return state.toString();
        QThread::msleep(100);
    }
    return QString();
}

// With flatten set, the session's messages travel on the same pipe, tagged with its sessionId,
// which call adds for session commands. Empty when the answer holds no session.
QString attach(Browser &browser, const QString &targetId)
{
    return browser
        .call(QStringLiteral("Target.attachToTarget"),
              {{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}})
        .value(QStringLiteral("result"))
        .toObject()
        .value(QStringLiteral("sessionId"))
        .toString();
}

#endif

QImage solid(int width, int height, QColor colour)
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(colour);
    return picture;
}

} // namespace

TEST(HtmlBrowser, ListLinkOpensTheSheetWithItsPicturesInAPopup)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "Le pilotage de Chromium par tubes n'est écrit que pour Unix.";
#else
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium n'est pas installé (paquet Debian chromium, installé par scripts/setup) : "
                        "le contrôle des pages dans un vrai navigateur n'a pas eu lieu.";

    // One article with an author's photo, two document pictures (one of
    // them without its full file) and an attached file, beside another.
    ScratchDatabase scratch;
    // The context owns the Database, and scratch.open opens it in the scratch folder whose dbDir
    // receives the Images files.
    AppContext &context = scratch.context;
    context.database = std::make_unique<Database>();
    Database &db = *context.database;
    scratch.open(db);
    db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse')"));
    context.CurrentDossierId = 7;
    // Article 21's title holds markup and an ampersand, so the pop-up can show whether it came
    // through as text.
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (20, 7, 'Autre'), (21, 7, "
                           "'<b>Grève & presse</b>')"));
    db.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Name, ImgMini1) VALUES (3, 'Zola', ?)"),
            {PictureToBlob(solid(30, 30, Qt::darkGray))});
    // The author's full-size picture in Images beside the database, from which the sheet's author
    // picture is written.
    WriteJpeg(solid(40, 60, Qt::darkGray), scratch.dbDir + QStringLiteral("Images/Author3.jpg"), 90);
    db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (7, 3, 21)"));
    // Picture 31 has no thumbnail, and only picture 30 gets a full file.
    db.exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_File, Id_Ref, DoType, Title, ImgMini) VALUES "
                           "(30, 7, 21, 0, 'Une', ?), (31, 7, 21, 0, 'Vide', NULL)"),
            {PictureToBlob(solid(90, 60, Qt::red))});
    WriteJpeg(solid(300, 200, Qt::red), scratch.dbDir + QStringLiteral("Images/Doc30.jpg"), 90);
    db.exec(
        QStringLiteral("INSERT INTO DOCUMENTFILE (Id, Id_File, Id_Ref, DoType, FileName, FileIcon) VALUES "
                       "(40, 7, 21, 0, 'notes.txt', ?)"),
        {PictureToBlob(solid(16, 16, Qt::yellow))});

    // The pages and the browser profile both go under this temporary folder, removed with it.
    QTemporaryDir out;
    RecordingFeedback feedback;
    HtmlPages pages(context, feedback, out.path() + QStringLiteral("/pages"));
    const QString index = pages.WriteArticleList();
    ASSERT_FALSE(index.isEmpty());

    Browser browser;
    QString error;
    ASSERT_TRUE(browser.start(chromium, out.path() + QStringLiteral("/profile"), error))
        << error.toStdString();
    // Discovery makes the browser report Target.targetCreated for new windows, which the pop-up
    // check waits for. An empty answer means nothing came back on the pipe.
    ASSERT_FALSE(
        browser.call(QStringLiteral("Target.setDiscoverTargets"), {{QStringLiteral("discover"), true}})
            .isEmpty())
        << "Chromium ne répond pas sur son tube de pilotage";
    // The list opens in a new page target. Its id is later matched against the pop-up's openerId.
    const QString listTarget = browser
                                   .call(QStringLiteral("Target.createTarget"),
                                         {{QStringLiteral("url"), QUrl::fromLocalFile(index).toString()}})
                                   .value(QStringLiteral("result"))
                                   .toObject()
                                   .value(QStringLiteral("targetId"))
                                   .toString();
    ASSERT_FALSE(listTarget.isEmpty());
    const QString list = attach(browser, listTarget);
    ASSERT_FALSE(list.isEmpty());
    ASSERT_TRUE(waitLoaded(browser, list).endsWith(QStringLiteral("/index.htm")));

    // The first row's ">>>" (the list is by title: "<" comes before letters), clicked with the mouse.
    const QJsonArray where =
        QJsonDocument::fromJson(
            browser
                .evaluate(list,
                          QStringLiteral("JSON.stringify((() => { const a = [...document.links].filter(l => "
                                         "l.textContent === '>>>')[0]; const r = a.getBoundingClientRect(); "
                                         "return [r.x + r.width / 2, r.y + r.height / 2]; })())"))
                .toString()
                .toUtf8())
            .array();
    ASSERT_EQ(where.size(), 2);
    // Move, press and release at one point, as a person's click, so the page's own handler opens
    // the window. The press and release carry the left button and clickCount 1; the move carries
    // no button.
    for (const char *type : {"mouseMoved", "mousePressed", "mouseReleased"}) {
        QJsonObject event{{QStringLiteral("type"), QLatin1String(type)},
                          {QStringLiteral("x"), where.at(0)},
                          {QStringLiteral("y"), where.at(1)}};
        if (qstrcmp(type, "mouseMoved") != 0) {
            event.insert(QStringLiteral("button"), QStringLiteral("left"));
            event.insert(QStringLiteral("clickCount"), 1);
        }
        browser.call(QStringLiteral("Input.dispatchMouseEvent"), event, list);
    }

    // The pop-up is the page target opened from the list's target. Its creation event may already
    // be queued from the mouse commands, and waitEvent looks there first.
    const QJsonObject created =
        browser.waitEvent(QStringLiteral("Target.targetCreated"), [&](const QJsonObject &p) {
            const QJsonObject info = p.value(QStringLiteral("targetInfo")).toObject();
            return info.value(QStringLiteral("type")).toString() == QLatin1String("page") &&
                   info.value(QStringLiteral("openerId")).toString() == listTarget;
        });
    ASSERT_FALSE(created.isEmpty()) << "le lien >>> n'a ouvert aucune fenêtre";
    const QString popup = attach(browser, created.value(QStringLiteral("params"))
                                              .toObject()
                                              .value(QStringLiteral("targetInfo"))
                                              .toObject()
                                              .value(QStringLiteral("targetId"))
                                              .toString());
    ASSERT_FALSE(popup.isEmpty());
    const QString loaded = waitLoaded(browser, popup);
    // fich21.htm is article 21's sheet, the row clicked.
    EXPECT_TRUE(loaded.endsWith(QStringLiteral("/fich21.htm"))) << loaded.toStdString();
    EXPECT_EQ(browser.evaluate(popup, QStringLiteral("document.title")).toString(),
              QStringLiteral("Fiche d'un document"));
    // (Headless windows take no size from window.open: the pop-up's 700 x 500 is not checked here.)
    EXPECT_TRUE(browser.evaluate(popup, QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QStringLiteral("<b>Grève & presse</b>")));

    // Every picture of the sheet loaded: the author's, the file's icon and both documents'.
    const QJsonArray images =
        QJsonDocument::fromJson(
            browser
                .evaluate(popup, QStringLiteral("JSON.stringify([...document.images].map(i => "
                                                "[i.getAttribute('src'), i.complete, "
                                                "i.naturalWidth]))"))
                .toString()
                .toUtf8())
            .array();
    QStringList sources;
    for (const QJsonValue &image : images) {
        const QJsonArray item = image.toArray();
        sources << item.at(0).toString();
        EXPECT_TRUE(item.at(1).toBool() && item.at(2).toInt() > 0)
            << "image non chargée : " << item.at(0).toString().toStdString();
    }
    // The sort is case-sensitive, so "FileIcon40.jpg" sorts before the lowercase names. doc31.jpg
    // is listed and must load too, although picture 31 has no thumbnail.
    sources.sort();
    EXPECT_EQ(sources, QStringList({QStringLiteral("FileIcon40.jpg"), QStringLiteral("author3.jpg"),
                                    QStringLiteral("doc30.jpg"), QStringLiteral("doc31.jpg")}));

    // A screenshot of the sheet: not blank, with the blue of its section boxes.
    const QByteArray png =
        QByteArray::fromBase64(browser
                                   .call(QStringLiteral("Page.captureScreenshot"),
                                         {{QStringLiteral("format"), QStringLiteral("png")}}, popup)
                                   .value(QStringLiteral("result"))
                                   .toObject()
                                   .value(QStringLiteral("data"))
                                   .toString()
                                   .toLatin1());
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(png, "PNG"));
    // "blue" counts pixels within 15 of that colour on each channel. "inked" counts pixels whose
    // gray is below 200.
    qint64 blue = 0, inked = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qAbs(qRed(p) - 0x00) < 16 && qAbs(qGreen(p) - 0x99) < 16 && qAbs(qBlue(p) - 0xFF) < 16)
                ++blue;
            if (qGray(p) < 200)
                ++inked;
        }
    const qint64 area = qint64(shot.width()) * shot.height();
    // Example: a 1000 x 800 capture needs over 8000 blue pixels and over 4000 inked ones.
    EXPECT_GT(blue, area / 100) << "pas de bandeau bleu sur la capture";
    EXPECT_GT(inked, area / 200) << "capture presque blanche";
#endif
}
