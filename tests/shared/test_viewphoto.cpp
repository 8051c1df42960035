/*
 * Drives the photo viewer through its tool buttons and checks zoom steps, saving, reuse of the one
 * open viewer, its temporary file and where it first opens on a screen. init gives each test a
 * fresh TestHome and a cleared save-name hook. cleanup closes the current viewer and flushes
 * deferred deletes before the home goes, since closing removes temp.jpg inside that home. open
 * shows a 200 x 100 image of one colour, so every size and pixel check follows from those numbers.
 */
#include "ImgOper.h"
#include "ScreenPlace.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestImages.h"
#include "ViewPhoto.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QToolButton>

// The photo viewer and TImgOper::ViewPhotoInfo, offscreen, driven by its buttons.
class ViewPhotoTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void zoomSteps_data();
    void zoomSteps();
    void saveName_data();
    void saveName();
    void saveFailureIsShown();
    void secondRequestShowsSecondPhoto();
    void closingDeletesTempFile();
    void opensInsideTheOwnersScreen_data();
    void opensInsideTheOwnersScreen();

private:
    TFrm_ViewPhoto* open(Qt::GlobalColor colour);
    void click(const char* button);

    std::unique_ptr<TestHome> m_home;
};

void ViewPhotoTest::init()
{
    m_home = std::make_unique<TestHome>();
    // Reset because the save tests install lambdas that capture their locals by reference; left in
    // place, a later save would call into a finished test.
    TFrm_ViewPhoto::AskSaveFileName = nullptr;
}

void ViewPhotoTest::cleanup()
{
    if (TFrm_ViewPhoto* viewer = TFrm_ViewPhoto::Current())
        viewer->close();
    // Processes deferred deletions now, so a closed viewer is gone before the next test asks for
    // Current().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_home.reset();
}

TFrm_ViewPhoto* ViewPhotoTest::open(Qt::GlobalColor colour)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(colour);
    TImgOper::ViewPhotoInfo(image);
    return TFrm_ViewPhoto::Current();
}

void ViewPhotoTest::click(const char* button)
{
    auto* b = TFrm_ViewPhoto::Current()->findChild<QToolButton*>(QLatin1String(button));
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

void ViewPhotoTest::zoomSteps_data()
{
    QTest::addColumn<QString>("clicks"); // i zoom in, o zoom out, e natural size
    QTest::addColumn<double>("factor");
    QTest::addColumn<QSize>("shown");
    // Each in or out click moves the factor by 0.1, and the shown size is the 200 x 100 image
    // times the factor: 1.3 gives 260 x 130.
    QTest::newRow("three in") << "iii" << 1.3 << QSize(260, 130);
    QTest::newRow("three in, one out") << "iiio" << 1.2 << QSize(240, 120);
    QTest::newRow("one out") << "o" << 0.9 << QSize(180, 90);
    QTest::newRow("ten out stops at 10 %") << "oooooooooo" << 0.1 << QSize(20, 10);
    // Zooming out stops at 0.1, so after twelve clicks out the factor is still 0.1, and one click
    // in gives 0.2.
    QTest::newRow("twelve out, one in") << "ooooooooooooi" << 0.2 << QSize(40, 20);
    QTest::newRow("natural size again") << "iio" + QString("e") << 1.0 << QSize(200, 100);
}

void ViewPhotoTest::zoomSteps()
{
    QFETCH(QString, clicks);
    QFETCH(double, factor);
    QFETCH(QSize, shown);
    TFrm_ViewPhoto* viewer = open(Qt::red);
    QVERIFY(viewer);
    for (QChar c : clicks)
        click(c == 'i' ? "Sbt_Zoom" : c == 'o' ? "Sbt_Narrow" : "Sbt_Equal");
    // Compared with a tolerance because repeated steps of 0.1 are not exact in double arithmetic;
    // both factor fields must stay equal.
    QVERIFY(qAbs(viewer->ZoomInFactor - factor) < 1e-6);
    QCOMPARE(viewer->ZoomOutFactor, viewer->ZoomInFactor);
    QCOMPARE(viewer->ShownSize(), shown);
}

void ViewPhotoTest::saveName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // .jpg is added only when the typed name has no extension; an upper-case extension is kept as
    // typed.
    QTest::newRow("without extension") << "photo"
                                       << "photo.jpg";
    QTest::newRow("with extension") << "photo.jpg"
                                    << "photo.jpg";
    QTest::newRow("upper-case extension") << "photo.JPG"
                                          << "photo.JPG";
}

void ViewPhotoTest::saveName()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    TFrm_ViewPhoto* viewer = open(Qt::green);
    QVERIFY(viewer);
    const QString folder = m_home->file(QStringLiteral("Saved/"));
    QDir().mkpath(folder);
    TFrm_ViewPhoto::AskSaveFileName = [&](QWidget*) { return folder + typed; };
    click("Sbt_Zoom");
    click("Sbt_Save");
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{written});
    // The natural size is saved, not the zoomed copy.
    QCOMPARE(QImage(folder + written).size(), QSize(200, 100));
}

void ViewPhotoTest::saveFailureIsShown()
{
    ScriptedPrompt prompt;
    open(Qt::green);
    TFrm_ViewPhoto::AskSaveFileName = [&](QWidget*) { return m_home->file(QStringLiteral("no/such/folder/x")); };
    click("Sbt_Save");
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("图片另存时出错")});
    QCOMPARE(prompt.boxes().first().caption, QStringLiteral("提示"));
}

void ViewPhotoTest::secondRequestShowsSecondPhoto()
{
    TFrm_ViewPhoto* first = open(Qt::red);
    // Zoomed first, so the reused viewer must also reset to factor 1.0 and natural size for the
    // new image.
    first->Sbt_ZoomClick();
    TFrm_ViewPhoto* second = open(Qt::blue);
    // A second request reuses the same window instead of opening another.
    QCOMPARE(second, first);
    QVERIFY(qBlue(second->Source().pixel(5, 5)) > 200);
    QCOMPARE(second->ZoomInFactor, 1.0);
    QCOMPARE(second->ShownSize(), QSize(200, 100));
}

void ViewPhotoTest::closingDeletesTempFile()
{
    TFrm_ViewPhoto* viewer = open(Qt::red);
    const QString temp = m_home->file(QStringLiteral("temp.jpg"));
    QVERIFY(QFile::exists(temp));
    // Escape closes the viewer, which removes the temp file written when it opened and clears
    // Current().
    QTest::keyClick(viewer, Qt::Key_Escape);
    QVERIFY(!QFile::exists(temp));
    QVERIFY(!TFrm_ViewPhoto::Current());
}

void ViewPhotoTest::opensInsideTheOwnersScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected"); // for a frame of 732 x 453
    // The frame opens 5 px in from the left edge and 10 px above the bottom of the available area:
    // 1000 - 453 - 10 = 537 on the first screen.
    QTest::newRow("first screen") << QRect(0, 0, 1600, 1000) << QPoint(5, 1000 - 453 - 10);
    QTest::newRow("second screen to the right") << QRect(1920, 0, 1280, 1024) << QPoint(1925, 1024 - 453 - 10);
    QTest::newRow("second screen below") << QRect(0, 1080, 1600, 900) << QPoint(5, 1080 + 900 - 453 - 10);
    QTest::newRow("panel on top and left") << QRect(64, 32, 1536, 968) << QPoint(69, 1000 - 453 - 10);
    // When the area is lower or narrower than the frame, the position falls back to the top or the
    // left edge, and only the corner is checked to lie inside.
    QTest::newRow("screen lower than the viewer") << QRect(0, 0, 1024, 400) << QPoint(5, 0);
    QTest::newRow("screen narrower than the viewer") << QRect(100, 0, 600, 768) << QPoint(100, 768 - 453 - 10);
}

void ViewPhotoTest::opensInsideTheOwnersScreen()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    const QSize frame(732, 453);
    const QPoint at = TFrm_ViewPhoto::OpeningPosition(available, frame);
    QCOMPARE(at, expected);
    const QRect placed(at, frame);
    if (frame.width() <= available.width() && frame.height() <= available.height())
        QVERIFY(available.contains(placed));
    else
        QVERIFY(available.contains(at));
    // A viewer moved off the screen comes back inside it when it is reused.
    const QPoint back = ScreenPlace::Inside(available, available.bottomRight() + QPoint(300, 300), frame);
    QVERIFY(available.contains(back));
}

QTEST_MAIN(ViewPhotoTest)
#include "test_viewphoto.moc"
