// The scrolling text view: held left button scrolls line by line in the direction of the half under
// the pointer until released; arrow and page keys scroll one line or one character; typing does nothing.
#include "ui/scrollingtextview.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using medorin::ui::ScrollingTextView;

namespace {

class ScrollingTextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStringList lines;
        for (int i = 0; i < 200; ++i) lines << QStringLiteral("Строка %1 ").arg(i) + QString(i == 3 ? 300 : 10, u'ж');
        view.setPlainText(lines.join(u'\n'));
        view.resize(300, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    int line() const { return view.verticalScrollBar()->value(); }
    ScrollingTextView view;
};

TEST_F(ScrollingTextViewTest, HoldingTheButtonScrollsTowardsTheHalfUnderThePointerUntilReleased) {
    EXPECT_EQ(view.delayScroll(), 40);
    EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(view.isReadOnly());
    const QPoint lower(50, view.viewport()->height() - 10), upper(50, 10);
    EXPECT_EQ(view.cursorNameAt(lower), QStringLiteral("CURSUP"));
    EXPECT_EQ(view.cursorNameAt(upper), QStringLiteral("CURSDOWN"));

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, lower);
    EXPECT_EQ(line(), 1); // the press itself scrolls one line
    EXPECT_TRUE(view.isScrolling());
    QTRY_VERIFY_WITH_TIMEOUT(line() >= 4, 5000);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, lower);
    EXPECT_FALSE(view.isScrolling());
    const int stopped = line();
    QTest::qWait(120);
    EXPECT_EQ(line(), stopped);

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, upper);
    QTRY_VERIFY_WITH_TIMEOUT(line() <= stopped - 3, 5000);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, upper);
    EXPECT_FALSE(view.isScrolling());
    // the right button does nothing
    const int before = line();
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, lower);
    EXPECT_EQ(line(), before);
    EXPECT_FALSE(view.isScrolling());
}

TEST_F(ScrollingTextViewTest, KeysScrollOneLineOrCharacterAndTypingChangesNothing) {
    view.setFocus();
    const QString text = view.toPlainText();
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(line(), 2);
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_EQ(line(), 1);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(line(), 0);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right);
    const int step = view.fontMetrics().horizontalAdvance(u'x');
    EXPECT_EQ(view.horizontalScrollBar()->value(), 2 * step);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.horizontalScrollBar()->value(), step);
    QTest::keyClicks(&view, QStringLiteral("abc"));
    QTest::keyClick(&view, Qt::Key_End);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.toPlainText(), text);
    EXPECT_EQ(line(), 0);
    EXPECT_EQ(view.cursorWidth(), 0); // no caret
}

} // namespace
