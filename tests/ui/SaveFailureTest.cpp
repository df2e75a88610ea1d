// The main window against hostile input: names the system would cut, pipes that block or break, texts beyond any
// limit; each ends in the described error box and the window goes on.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FieldInput.h"
#include "MainWindowTest.h"
#include "VclTestMain.h"
#include "rtl/Bitmap.h"
#include "ui/Unit1.h"
#include "vcl/TBitBtn.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"

using namespace std::string_literals;

class SaveFailureTest : public MainWindowTest {
    Q_OBJECT

private slots:
    void init() {
        MainWindowTest::init();
        directory_ = std::make_unique<QTemporaryDir>();
        QVERIFY(directory_->isValid());
    }

    void cleanup() {
        MainWindowTest::cleanup();
        directory_.reset();
    }

    void nameWithANulSavesNothing() {
        const std::string victim = directory_->filePath("victim").toStdString();
        writeFile(victim, "precious");
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        // Pasted, since no key types a NUL.
        pasteInto(*form().Edit5, QString::fromStdString(victim + "\0-x"s));
        QCOMPARE(form().Edit5->Text(), victim + "\0-x"s);
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        QCOMPARE(boxTexts().size(), std::size_t{1});
        QCOMPARE(boxTexts().front(), "Cannot create file \"" + victim + "\0-x.JPG\". Invalid argument."s);
        QCOMPARE(readFile(victim), std::string("precious"));
        QCOMPARE(QDir(directory_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"victim"});
        windowGoesOn();
    }

    void pipeWithoutAReaderIsAnErrorNotAWait() {
        const std::string pipe = makePipe("waiting.JPG");
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        typeInto(*form().Edit5, QString::fromStdString(pipe.substr(0, pipe.size() - 4)));
        // Should Save wait for a reader, one comes after ten seconds, and the box below tells.
        std::atomic<bool> saved = false;
        std::thread rescue([&] {
            for (int waited = 0; waited < 100 && !saved; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!saved) {
                const int reader = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
                std::vector<char> sink(1 << 20);
                while (::read(reader, sink.data(), sink.size()) > 0) {
                }
                ::close(reader);
            }
        });
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        saved = true;
        rescue.join();
        QCOMPARE(boxTexts().size(), std::size_t{1});
        QCOMPARE(boxTexts().front(), "Cannot create file \"" + pipe + "\". No such device or address.");
        windowGoesOn();
    }

    void pipeWhoseReaderGoesAwayIsAWriteError() {
        const std::string pipe = makePipe("broken.JPG");
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        const rtl::Bitmap before = *form().Image1->Picture().Graphic();
        typeInto(*form().Edit5, QString::fromStdString(pipe.substr(0, pipe.size() - 4)));
        // The reader takes the header and a little more, then goes while Save still writes.
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        std::size_t received = 0;
        std::thread goesAway([&] {
            std::vector<char> chunk(1000);
            pollfd ready{reader, POLLIN, 0};
            while (received < chunk.size() && ::poll(&ready, 1, 10000) > 0) {
                const ssize_t got = ::read(reader, chunk.data(), chunk.size() - received);
                if (got <= 0) {
                    break;
                }
                received += static_cast<std::size_t>(got);
            }
            ::close(reader);
        });
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        goesAway.join();
        QCOMPARE(received, std::size_t{1000});
        QCOMPARE(boxTexts().size(), std::size_t{1});
        QCOMPARE(boxTexts().front(), std::string("Stream write error."));
        QVERIFY(std::equal(before.data(), before.data() + std::ptrdiff_t{500} * 500,
                           form().Image1->Picture().Graphic()->data()));
        windowGoesOn();
    }

    void megabyteTextIsQuotedWhole_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("P min") << "Edit1";
        QTest::newRow("Q max") << "Edit4";
    }

    void megabyteTextIsQuotedWhole() {
        QFETCH(QString, field);
        auto* edit = dynamic_cast<vcl::TEdit*>(form().FindComponent(field.toStdString()));
        QVERIFY(edit != nullptr);
        std::string text;
        for (int i = 0; text.size() < 1000000; ++i) {
            text += "1,5x" + std::to_string(i);
        }
        pasteInto(*edit, QString::fromStdString(text));
        QCOMPARE(edit->Text().size(), text.size());
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        QCOMPARE(boxTexts().size(), std::size_t{1});
        QVERIFY(boxTexts().front() == "'" + text + "' is not a valid floating point value.");
    }

private:
    static void writeFile(const std::string& name, const std::string& content) {
        QFile file(QString::fromStdString(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }

    static std::string readFile(const std::string& name) {
        QFile file(QString::fromStdString(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(missing)");
    }

    [[nodiscard]] std::string makePipe(const QString& name) const {
        const std::string pipe = directory_->filePath(name).toStdString();
        return ::mkfifo(pipe.c_str(), 0644) == 0 ? pipe : std::string("mkfifo failed");
    }

    // After the error the window draws and saves as before.
    void windowGoesOn() {
        const std::size_t shown = boxTexts().size();
        typeInto(*form().Edit5, directory_->filePath("after"));
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        QCOMPARE(boxTexts().size(), shown);
        QCOMPARE(readFile(directory_->filePath("after.JPG").toStdString()).substr(0, 2), std::string("BM"));
    }

    std::unique_ptr<QTemporaryDir> directory_;
};

int main(int argc, char** argv) {
    // The program must ignore SIGPIPE itself, whatever it inherits.
    std::signal(SIGPIPE, SIG_DFL);
    return runVclTests<SaveFailureTest>(argc, argv);
}

#include "SaveFailureTest.moc"
