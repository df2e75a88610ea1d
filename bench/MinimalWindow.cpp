// The yardstick of the program's start and of its Go: the same window made the plain way, with Qt's own widgets, in
// the same style, colours, font, translator and geometry, and none of the program's own parts (no layout
// description, no engine, no icon). Its Go drops the progress bar to 0, fills the picture in one colour (chosen by the
// first field's text, so that a Go shows something new) and fills the bar.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QWidget>

namespace {

// The picture: a ready image, painted unscaled.
class Picture final : public QWidget {
public:
    explicit Picture(QWidget& parent) : QWidget(&parent) {}

    void fill(QRgb color) {
        image_.fill(color);
        filled_ = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        if (filled_) {
            QPainter(this).drawImage(0, 0, image_);
        }
    }

private:
    QImage image_{500, 500, QImage::Format_RGB32};
    // Before the first Go the window's colour shows through, as in the program.
    bool filled_ = false;
};

template <class Widget>
Widget* place(Widget* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication::setDesktopSettingsAware(false);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    QStyle* style = QStyleFactory::create(QStringLiteral("Windows"));
    QApplication::setStyle(style);
    QPalette palette = style->standardPalette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
    QApplication::setPalette(palette);
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    QTranslator translator;
    if (translator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&translator);
    }

    QWidget window;
    window.setWindowTitle(QString(31, QLatin1Char(' ')) + QStringLiteral("Фрактальное множество МАНДЕЛЬБРОТА !!!"));
    QPalette sky = window.palette();
    sky.setColor(QPalette::Window, QColor(166, 202, 240));
    window.setPalette(sky);
    window.setAutoFillBackground(true);
    window.setFixedSize(643, 589);
    window.move(295, 211);
    const char* captions[] = {"P min", "P max", "Q min", "Q max"};
    const char* texts[] = {"-1,5", "0,5", "-1", "1"};
    QLineEdit* first = nullptr;
    for (int index = 0; index < 4; ++index) {
        place(new QLabel(QString::fromLatin1(captions[index]), &window), 536, 8 + 40 * index, 30, 13);
        QLineEdit* edit =
            place(new QLineEdit(QString::fromLatin1(texts[index]), &window), 536, 24 + 40 * index, 89, 21);
        first = first == nullptr ? edit : first;
    }
    auto* picture = place(new Picture(window), 8, 8, 500, 500);
    auto* go = place(new QPushButton(QStringLiteral("Поехали !"), &window), 536, 176, 89, 33);
    auto* bar = place(new QProgressBar(&window), 8, 520, 617, 33);
    bar->setTextVisible(false);
    place(new QLineEdit(QStringLiteral("Имя рисунка"), &window), 536, 216, 81, 21);
    place(new QPushButton(QStringLiteral("Сохрани !"), &window), 536, 248, 89, 25);
    auto* exit = place(new QPushButton(QStringLiteral("E.X.I.T"), &window), 536, 312, 89, 33);
    QObject::connect(go, &QPushButton::clicked, [&] {
        bar->setValue(0);
        bar->repaint();
        picture->fill(first->text() == QStringLiteral("-1,5") ? qRgb(1, 6, 10) : qRgb(2, 6, 10));
        bar->setValue(100);
    });
    QObject::connect(exit, &QPushButton::clicked, &window, &QWidget::close);
    go->setFocus();
    window.show();
    return QApplication::exec();
}
