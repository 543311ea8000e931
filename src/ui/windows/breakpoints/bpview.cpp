// bpview.cpp: the coloured description of a code breakpoint.
#include "ui/windows/breakpoints/bpview.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include "device/device.h"
#include "proginfo/proginfo.h"
#include "state/bpedit.h"
#include "state/bpstore.h"
#include "script/vxconst.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"

// Turns a code breakpoint into one line of text with colour ranges for its labels and values, and
// picks the breakpoint icon for a source line or an address. The text grows from left to right
// through _DescBuilder, which notes each coloured stretch as it is appended. The icon functions
// read the session's store, and the address variant can hand over to the line variant.
static U32 _PlainTextColor() {
  // Computed on the first call and kept. The mask drops the alpha byte, as for the label and value
  // colours, so Add compares plain RGB.
  static const U32 color = GUI_GetTextColor(true).rgb() & 0xFFFFFF;
  return color;
}

namespace {
struct _DescBuilder {
  QString text;
  TEXT_COLOR_RANGES* ranges;
  U32 plain;
  void Add(const QString& piece, U32 color) {
    // Taken before the text grows, so the start is the current length: "When" gives start 0 and
    // length 4, and a condition of 5 characters plus its space then gives start 4 and length 6.
    if (ranges && color != plain && !piece.isEmpty()) ranges->append({(I32)text.size(), (I32)piece.size(), color});
    text += piece;
  }
  void Sep() {
    if (!text.isEmpty()) text += QLatin1String(", ");
  }
};
}  // namespace

QString BPVIEW_Description(const CBreakpoint& bp, TEXT_COLOR_RANGES* ranges) {
  const U32 plain = _PlainTextColor();
  const U32 label = GUI_ShiftColor(QApplication::palette().color(QPalette::Text), 110).rgb() & 0xFFFFFF;
  const U32 value = GUI_GetColor(COLOR_SYNTAX_KEYWORD).darker(115).rgb() & 0xFFFFFF;
  _DescBuilder b{QString(), ranges, plain};
  if (!bp.Condition.isEmpty()) {
    b.Add(QStringLiteral("When"), label);
    b.Add(QLatin1Char(' ') + bp.Condition, value);
    if (bp.TriggerOnChange) b.Add(QStringLiteral(" changes"), value);
  }
  if (!bp.TaskName.isEmpty()) {
    b.Add(b.text.isEmpty() ? QStringLiteral("Task ") : QStringLiteral(" in task "), label);
    b.Add(bp.TaskName, value);
  }
  // The signed cast hides a count with the top bit set as well as 0. Condition x, task Main and
  // count 3 read "When x in task Main and 3 skipped"; the count alone reads "Skip 3".
  if ((I32)bp.SkipCount > 0) {
    if (b.text.isEmpty()) {
      b.Add(QStringLiteral("Skip ") + QString::number(bp.SkipCount), value);
    } else {
      b.Add(QStringLiteral(" and "), label);
      b.Add(QString::number(bp.SkipCount) + QStringLiteral(" skipped"), value);
    }
    if (bp.ReloadSkip) b.Add(QStringLiteral(" (reload)"), value);
  }
  if (!bp.ScriptCallback.isEmpty()) {
    b.Sep();
    b.Add(QStringLiteral("call "), label);
    b.Add(bp.ScriptCallback, value);
  }
  if (!bp.ConsoleMsg.isEmpty() || !bp.PopupMsg.isEmpty()) {
    b.Sep();
    b.Add(QStringLiteral("show "), label);
    b.Add(QStringLiteral("message"), value);
  }
  CDevice* device = CDevice::Instance();
  const bool connected = device && device->IsConnected();
  // While connected, the actual type is shown unless it is hard; otherwise the permitted type is
  // shown unless any type is allowed.
  if (connected && bp.ActualType != BP_TYPE_HARD) {
    b.Sep();
    b.Add(QStringLiteral("Type="), label);
    b.Add(BP_ConstText(VXAPI::GetBPTypeName((int)bp.ActualType)), value);
  } else if (!connected && bp.PermittedType != BP_TYPE_ANY) {
    b.Sep();
    b.Add(QStringLiteral("Type="), label);
    b.Add(BP_ConstText(VXAPI::GetBPTypeName((int)bp.PermittedType)), value);
  }
  if (!bp.SourceText.isEmpty()) {
    b.Sep();
    b.Add(bp.SourceText, label);
  }
  return b.text;
}

QVariant BPVIEW_IconAtSrcLoc(const CSrcLoc& loc) {
  const CBreakpoint b = CBreakpointState::Instance()->GetSrcLocBreakpoint(loc);
  if (b.State == BP_STATE_ON) return GUI_GetPixmap(QStringLiteral("breakpoint-17.png"), true);
  if (b.State == BP_STATE_DISABLED) return GUI_GetPixmap(QStringLiteral("breakpoint-disabled-17.png"), true);
  // Reached only when the line's own record is neither on nor disabled, so a line breakpoint hides
  // address breakpoints within it.
  const CBreakpoint a = BP_GetAddrBreakpointInLine(loc);
  if (a.State == BP_STATE_ON) return GUI_GetPixmap(QStringLiteral("breakpoint-small.png"), true);
  if (a.State == BP_STATE_DISABLED) return GUI_GetPixmap(QStringLiteral("breakpoint-small-disabled.png"), true);
  return QVariant();
}

QVariant BPVIEW_IconAtAddr(U64 address, bool viaSrcLine) {
  if (viaSrcLine) {
    const CSrcLoc loc = ELF_GetSrcLocAtAddr(address);
    // A valid line settles the answer, even when it yields no icon.
    if (loc.IsValid()) return BPVIEW_IconAtSrcLoc(loc);
  }
  const CBreakpoint bp = CBreakpointState::Instance()->GetAddrBreakpoint(address);
  if (bp.State == BP_STATE_ON)
    return GUI_GetPixmap(bp.IsDerived ? QStringLiteral("breakpoint-small.png") : QStringLiteral("breakpoint-17.png"), true);
  if (bp.State == BP_STATE_DISABLED)
    return GUI_GetPixmap(bp.IsDerived ? QStringLiteral("breakpoint-small-disabled.png")
                                      : QStringLiteral("breakpoint-disabled-17.png"),
                         true);
  return QVariant();
}
