// menuseparator.h: a titled separator bar for menus, placed through a
// QWidgetAction.
#pragma once

#include <QWidget>

class QWidgetAction;

class CMenuSeparator : public QWidget {
  Q_OBJECT
 public:
  explicit CMenuSeparator(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  void SetText(const QString& text) { m_text = text; update(); }
  QString GetText() const { return m_text; }
  static QWidgetAction* CreateAction(CMenuSeparator* separator, QObject* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;  // the caption
};
