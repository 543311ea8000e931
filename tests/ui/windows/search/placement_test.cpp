// placement_test.cpp: where the find dialog shows over its parent window:
// centred the first time, then at the offset from the corner it was last
// left nearest to, also when the parent moves; a larger parent scales the
// offset. Runs offscreen and on a virtual X server.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <memory>

#include "foundation/app/cfg.h"
#include "ui/widgets/helpers.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/search/quickfind.h"

namespace {

// A rectangle's bottom-right as the dialog keeps its place: one past the
// last pixel.
QPoint _PlaceBottomRight(const QRect& r) { return QPoint(r.left() + r.width(), r.top() + r.height()); }

std::string _PlaceText(const QRect& r) { return GUI_RectToString(r).toStdString(); }

}  // namespace

TEST(FindDialogPlace, CentredFirstThenAtTheSameOffsetFromTheCorner) {
  const CFG_GROUP_PATH group{"AppData", "FindReplaceDialog"};
  CFG_SetValue(group, "AnchorOffset", QPointF(0, 0));
  CFG_SetValue(group, "Anchor", 0);
  auto parent = std::make_unique<QWidget>();
  parent->setGeometry(60, 50, 1000, 700);
  parent->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return parent->geometry() == QRect(60, 50, 1000, 700); }, 5000))
      << _PlaceText(parent->geometry());
  auto* d = new CFindReplaceDialog(parent.get());
  d->ShowWithText(QStringLiteral("tick"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  // First show: centred over the parent.
  const QPoint centre = parent->frameGeometry().center();
  EXPECT_TRUE(QTest::qWaitFor([&] { return (d->geometry().center() - centre).manhattanLength() <= 2; }, 5000))
      << _PlaceText(d->geometry()) << " over " << _PlaceText(parent->frameGeometry());
  // Moved by the user near the bottom-right corner, 40 pixels left of it
  // and 30 above, once the first second after the show, which belongs to
  // the first placement, has passed (the show is dated a second back).
  d->shownAt -= 1001;
  const QPoint offset(-40, -30);
  const QSize size = d->frameGeometry().size();
  const QPoint target = parent->mapToGlobal(_PlaceBottomRight(parent->rect()) + offset - QPoint(size.width(), size.height()));
  d->move(target);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->frameGeometry().topLeft() == target; }, 5000))
      << _PlaceText(d->frameGeometry());
  d->buttonClose->click();
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->anchor, 2);
  auto cornerOffset = [&] {
    const QRect own(parent->mapFromGlobal(d->frameGeometry().topLeft()), d->frameGeometry().size());
    return _PlaceBottomRight(own) - _PlaceBottomRight(parent->rect());
  };
  // Shown again: at the same offset from the bottom-right corner.
  d->ShowWithText(QStringLiteral("tick"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return d->isVisible() && cornerOffset() == offset; }, 5000))
      << cornerOffset().x() << "," << cornerOffset().y();
  // The parent moves: the dialog goes along.
  const QPoint moved = parent->pos() + QPoint(25, 15);
  parent->move(moved);
  EXPECT_TRUE(QTest::qWaitFor([&] { return parent->pos() == moved && cornerOffset() == offset; }, 5000))
      << cornerOffset().x() << "," << cornerOffset().y() << " parent at " << _PlaceText(parent->geometry());
  d->buttonClose->click();
  // A larger parent: the offset is a share of its size.
  parent->resize(1100, 770);
  ASSERT_TRUE(QTest::qWaitFor([&] { return parent->size() == QSize(1100, 770); }, 5000));
  d->ShowWithText(QStringLiteral("tick"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return cornerOffset() == QPoint(-44, -33); }, 5000))
      << cornerOffset().x() << "," << cornerOffset().y();
  d->buttonClose->click();
  // Kept for the next start.
  delete d;
  EXPECT_EQ(CFG_GetValue(group, "Anchor").toInt(), 2);
  const QPointF stored = CFG_GetValue(group, "AnchorOffset").toPointF();
  EXPECT_NEAR(stored.x(), -0.04, 1e-3);
  EXPECT_NEAR(stored.y(), -30.0 / 700, 1e-3);
  CFG_Clear();
}

// The quick find popup over its owner: at the top-right corner the first
// time (pulled 4 pixels in from the corner); left near another corner, it
// comes back at the same offset from that corner, a share of the owner's
// size; kept for the next start.
TEST(QuickFindPlace, BackAtTheNearestCornerItWasLeftAt) {
  const CFG_GROUP_PATH group{"AppData", "QuickFind"};
  CFG_Clear();
  auto owner = std::make_unique<QWidget>();
  owner->setGeometry(80, 60, 1000, 700);
  owner->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner->geometry() == QRect(80, 60, 1000, 700); }, 5000))
      << _PlaceText(owner->geometry());
  // The popup's frame in the owner's coordinates.
  auto place = [&](QWidget* w) { return QRect(owner->mapFromGlobal(w->frameGeometry().topLeft()), w->frameGeometry().size()); };

  auto* q = new CQuickFindWidget(owner.get(), QFM_FUNCTION);
  q->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(q));
  // First show: anchored top-right with no offset, which the snap to the
  // corner moves 4 pixels left and 2 down.
  const int width = q->frameGeometry().width();
  EXPECT_TRUE(QTest::qWaitFor([&] { return place(q).topLeft() == QPoint(999 - width - 4, 2); }, 5000))
      << _PlaceText(place(q));

  // Left near the bottom-left corner: 20 pixels right of it, 15 above.
  const int height = q->frameGeometry().height();
  const QPoint target = owner->mapToGlobal(QPoint(20, 699 - 15 - (height - 1)));
  q->move(target);
  ASSERT_TRUE(QTest::qWaitFor([&] { return q->frameGeometry().topLeft() == target; }, 5000))
      << _PlaceText(q->frameGeometry());
  q->hide();
  EXPECT_EQ(q->anchor, 3);
  EXPECT_NEAR(q->anchorOffset.x(), 0.02, 1e-9);
  EXPECT_NEAR(q->anchorOffset.y(), -15.0 / 700, 1e-9);
  // Shown again: its bottom-left at the same offset from the owner's.
  q->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return q->isVisible() && place(q).bottomLeft() == QPoint(20, 684); }, 5000))
      << _PlaceText(place(q));
  q->hide();
  // A taller owner: the offset is a share of its height.
  owner->resize(1000, 1400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner->size() == QSize(1000, 1400); }, 5000));
  q->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return q->isVisible() && place(q).bottomLeft() == QPoint(20, 1399 - 30); }, 5000))
      << _PlaceText(place(q));
  q->hide();
  q->WriteSettings(true);
  EXPECT_EQ(CFG_GetValue(group, "Anchor").toInt(), 3);
  EXPECT_NEAR(CFG_GetValue(group, "AnchorOffset").toPointF().x(), 0.02, 1e-9);
  delete q;
  CFG_Clear();
}
