// regmodel_items.cpp: the tree structure and the five columns of the
// registers data model: texts, value formats, icons, tool tips, check boxes,
// read-only marks, export texts, and editing.
#include <cmath>
#include <cstring>

#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "foundation/text/units.h"
#include "foundation/text/valuetext.h"
#include "foundation/uitypes.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/registers/regmodel.h"

namespace {

// A missing device instance counts as not connected, so callers need no null check of their own.
bool _Connected() {
  const CDevice* d = CDevice::Instance();
  return d && d->IsConnected();
}
bool _Background() {
  const CDevice* d = CDevice::Instance();
  return d && d->GetHWCapability(HW_CAP_BMA) == 1;
}
// Block separators in hexadecimal texts follow this preference. It is read on each call, so texts
// built after a change use the new setting.
bool _HexBlocks() { return APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0; }
// The CPU mode is read from the core's registers. A running target is not
// stopped for it (a GDB server answers no register read while it runs):
// the mode read at the last stop stays shown.
// The core plug-in reads the mode from the probe at once, of a core that
// stays halted for the read only.
bool _CoreModeReadable() {
  CDevice* d = CDevice::Instance();
  // With no device the answer is true: nothing is running that would have to be spared, and
  // GetValueText goes on to ask the core plug-in.
  return !d || d->CanReadCoreRegisters();
}

// The kinds whose value cell sums up what lies below them instead of showing a value. Registers
// and fields fall to the default; a new container kind has to be added here, or GetValueText
// treats it as a row with a value.
bool _IsGroupLike(int kind) {
  switch (kind) {
    case NODE_KIND_CPU:
    case NODE_KIND_CPU_GROUP:
    case NODE_KIND_CPU_SUBGROUP:
    case NODE_KIND_PERIPHERALS:
    case NODE_KIND_PERIPHERAL_GROUP:
    case NODE_KIND_PERIPHERAL:
    case NODE_KIND_CLUSTER: return true;
    default: return false;
  }
}

// Two hexadecimal digits per address byte: an AddrSize of 8 gives 16 digits. Without a usable core
// plug-in, or with a size of 0, 4 bytes are assumed, which gives 8 digits.
U32 _AddrDigits() {
  const CORE_STATIC_INFO* s = COREHOST_IsCorePluginOK() ? COREHOST_GetStaticInfo() : nullptr;
  const U32 bytes = s && s->AddrSize ? s->AddrSize : 4;
  return bytes * 2;
}

// A value in one base: hexadecimal and binary zero-padded to their width
// with their prefixes, decimal grouped in thousands, base 8 as a character.
QString _FormatValue(U64 value, int valueType, int base, U32 width, bool grouping) {
  // The value holds 64 bits at most, so a wider register is padded as if it were 64 bits wide.
  if (width > 64) width = 64;
  // Value type 11 is a 32-bit float held in the low half of the value, type 12 a 64-bit double. In
  // bases other than 10 both show their raw bits.
  if (base == 10 && (valueType == 11 || valueType == 12)) {
    U8 bytes[8];
    memcpy(bytes, &value, 8);
    QString t = STR_FormatTargetValue(bytes, 0, U32(valueType), 10, 0, false, false);
    // When the shared formatter gives no text, the bits are copied into a float or double and
    // printed here with 9 or 17 significant digits, enough to get the same number back when the
    // text is parsed.
    if (t.isEmpty()) {
      if (valueType == 11) {
        float f;
        const U32 bits = U32(value);
        memcpy(&f, &bits, 4);
        t = QString::number(double(f), 'g', 9);
      } else {
        double d;
        memcpy(&d, &value, 8);
        t = QString::number(d, 'g', 17);
      }
    }
    return t;
  }
  switch (base) {
    case 2: {
      QString bits = QString::number(value, 2);
      // A width of 0 means no padding: the text keeps as many digits as the value needs.
      const int digits = width ? int(width) : bits.size();
      if (bits.size() < digits) bits = QString(digits - bits.size(), QLatin1Char('0')) + bits;
      // Separators go in from the right, so an insertion does not shift the positions still to
      // come. Five bits 10110 get one separator at position 1, giving 1 and 0110; the loop stops
      // before position 0, so none leads the text.
      if (grouping && !STR_BinBlockSeparator.isNull())
        for (int pos = bits.size() - 4; pos > 0; pos -= 4) bits.insert(pos, STR_BinBlockSeparator);
      return QStringLiteral("b'") + bits;
    }
    case 8: return STR_FormatCharLiteral(U8(value));
    case 10: return STR_FormatUInt64(value, grouping);
    // The digit count is the width rounded up to whole hexadecimal digits: 9 bits take 3 digits,
    // 32 bits take 8. Any base without a case of its own ends up here too.
    default: return STR_FormatHexGrouped(value, int((width + 3) / 4), true, grouping && _HexBlocks(), false);
  }
}

const char* _ReadActionWord(U32 a) {
  switch (a) {
    case READ_ACTION_SET: return "set";
    case READ_ACTION_CLEAR: return "clear";
    case READ_ACTION_MODIFY: return "modify";
    case READ_ACTION_MODIFY_EXTERNAL: return "modifyExternal";
    // Both tool tips ask for a word just when the action is not READ_ACTION_NONE, so this text
    // stands for a value outside the four known ones.
    default: return "None";
  }
}

}  // namespace

// --- structure -------------------------------------------------------------------------

QModelIndex CRegistersDataModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= 5) return QModelIndex();
  if (parent.isValid()) {
    const CNode* p = NodeOf(parent);
    if (!p || row >= p->children.size()) return QModelIndex();
    // The index carries the node itself as its internal pointer, which NodeOf gets back. Indexes
    // are therefore valid only as long as the tree's nodes live, and a tree may not be changed
    // behind the view's back.
    return createIndex(row, column, p->children[row]);
  }
  if (row >= m_tree->TopLevelGroups().size()) return QModelIndex();
  return createIndex(row, column, m_tree->TopLevelGroups()[row]);
}

QModelIndex CRegistersDataModel::parent(const QModelIndex& idx) const {
  if (!idx.isValid()) return QModelIndex();
  const CNode* n = NodeOf(idx);
  if (!n || !n->parent) return QModelIndex();
  // Relies on each node's row being its position among its siblings; if nodes are moved without
  // renumbering, the view gets a wrong parent. The parent index is in column 0, since only that
  // column has children.
  return createIndex(n->parent->row, 0, n->parent);
}

int CRegistersDataModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return m_tree->TopLevelGroups().size();
  // Children hang below column 0 alone. Code that starts from another column has to go through
  // siblingAtColumn(0) first, or it sees no rows.
  if (parent.column() > 0) return 0;
  const CNode* n = NodeOf(parent);
  return n ? n->children.size() : 0;
}

int CRegistersDataModel::columnCount(const QModelIndex&) const { return 5; }

bool CRegistersDataModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant CRegistersDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::DisplayRole) {
    switch (section) {
      case 0: return QStringLiteral("Name");
      case 1: return selectionMode ? QString() : QStringLiteral("Auto");
      case 2: return QStringLiteral("Value");
      case 3: return QStringLiteral("Address");
      case 4: return QStringLiteral("Description");
      default: return QVariant();
    }
  }
  // These flags also steer the alignment in data, which tests them against 0x18: 12 & 0x18 is 8,
  // so the bit is set for columns 2 and 3, while 1 & 0x18 is 0 for the others.
  if (role == ROLE_COLUMN_FLAGS) return (section == 2 || section == 3) ? 12 : 1;
  return CTableModel::headerData(section, orientation, role);
}

// --- texts -----------------------------------------------------------------------------

QString CRegistersDataModel::GetFlagLetters(const CRegister* reg) const {
  // One letter stands for each named single-bit field, upper case when the bit is set and lower
  // case when it is clear. With fields N, Z and C of which only Z is set, the text is nZc, in the
  // order of the children. Registers with no such field, or with more than 16, get no letters.
  int ones = 0;
  for (const CNode* c : reg->children)
    if (c->kind == NODE_KIND_FIELD && static_cast<const CField*>(c)->bitWidth == 1) ++ones;
  if (ones == 0 || ones > 16) return QString();
  bool valid = false;
  const U64 v = GetKnownValue(reg, &valid);
  if (!valid) return QString();
  QString out;
  for (const CNode* c : reg->children) {
    // The cast comes before the kind is known, so the kind test must stay first in the condition
    // below; it keeps bitWidth from being read from a node that is not a field.
    const CField* f = static_cast<const CField*>(c);
    if (c->kind != NODE_KIND_FIELD || f->bitWidth != 1 || f->name.isEmpty()) continue;
    const QChar ch = f->name.at(0);
    out += (v & f->mask) ? ch.toUpper() : ch.toLower();
  }
  return out;
}

// Builds the text of the value column. The order of the tests matters: read side effects first,
// then containers, then registers and fields whose value is known. ParseValueText picks its base
// by the same rules, so a change to the base chosen here has to be made there as well.
QString CRegistersDataModel::GetValueText(const QModelIndex& index, bool grouping) const {
  const CNode* node = NodeOf(index);
  if (!node) return QString();
  const bool connected = _Connected();
  CRegister* reg = RegisterOf(node);
  const bool isField = node->kind == NODE_KIND_FIELD;
  // A row with a read side effect shows no value, even if one is known. A field is judged by its
  // own read action, not by that of its register. Dashes stand for a value not shown while
  // connected; without a connection the cell is empty.
  if (reg && ((isField && static_cast<const CField*>(node)->readAction) || (!isField && reg->readAction)))
    return connected ? QStringLiteral("--------") : QString();
  if (_IsGroupLike(node->kind)) {
    if (node->kind == NODE_KIND_CPU_GROUP && static_cast<const CGroup*>(node)->cpuModeItem) {
      // The text kept from the last successful pass is returned, so the mode stays visible while
      // the registers cannot be read.
      if (!_CoreModeReadable()) return m_coreModeText;
      const CORE_PLUGIN_API* api = COREHOST_IsCorePluginOK() ? COREHOST_GetPluginApi() : nullptr;
      CP_U32 mode = 0;
      if (api && api->GetCoreMode) api->GetCoreMode(&mode);
      // The buffer starts zeroed and its last byte is set to 0 after the call, so the conversion
      // ends inside it even if the plug-in fills all 64 bytes. Without a plug-in the text is
      // empty.
      char buf[64] = {};
      if (api && api->GetCoreModeName) api->GetCoreModeName(mode, buf, sizeof buf);
      buf[63] = 0;
      m_coreModeText = QString::fromUtf8(buf);
      return m_coreModeText;
    }
    return QString::number(node->registerCount) + QStringLiteral(" Registers");
  }
  if (!reg) return QString();
  bool valid = false;
  U64 value = GetRegisterValue(reg, &valid);
  if (!valid) return connected ? QStringLiteral("--------") : QString();
  const CField* field = isField ? static_cast<const CField*>(node) : nullptr;
  // From here on the value counts from the field's own lowest bit, which is what the enumeration
  // lookup and the padding to the field's width expect.
  if (field) value = FieldValue(field, value);
  int format = data(index, ROLE_DISPLAY_FORMAT).toInt();
  // A format of 0 means none was chosen for the row. Fields then take the model-wide format, and
  // if that is 0 as well, they fall through to binary below.
  if (field && format == 0) format = fieldDisplayFormat;
  int base;
  U32 width;
  if (format != 0) {
    base = format;
    width = field ? field->bitWidth : U32(reg->size);
  } else if (field) {
    base = 2;
    width = field->bitWidth;
  } else {
    // A register of type 11 or 12 is shown as a real number by default only if it has no fields;
    // with fields it is shown in hexadecimal, where its bits can be followed.
    const bool real = (reg->valueType == 11 || reg->valueType == 12) && reg->children.isEmpty();
    base = real ? 10 : 16;
    width = U32(reg->size);
  }
  QString text = _FormatValue(value, node->valueType, base, width, grouping);
  if (!field && IsCoreRegister(reg)) {
    const QString letters = GetFlagLetters(reg);
    if (!letters.isEmpty()) text += QStringLiteral(" (") + letters + QLatin1Char(')');
  }
  if (field) {
    auto it = field->enumValues.constFind(value);
    // A value with a named enumeration entry shows the name first and the number in parentheses,
    // such as On(b'1) for a one-bit field whose entry for 1 is named On.
    if (it != field->enumValues.constEnd() && !it->name.isEmpty()) text = it->name + QLatin1Char('(') + text + QLatin1Char(')');
  }
  return text;
}

QString CRegistersDataModel::GetAddressText(const QModelIndex& index, bool display) const {
  const CNode* node = NodeOf(index);
  if (!node) return QString();
  // A field has a bit range instead of an address, highest bit first: lsb 4 with a width of 3
  // gives [6:4], and a single bit at 4 gives [4]. A field of width 0 has no text.
  if (node->kind == NODE_KIND_FIELD) {
    const CField* f = static_cast<const CField*>(node);
    if (f->bitWidth == 0) return QString();
    if (f->bitWidth == 1) return QStringLiteral("[%1]").arg(f->lsb);
    return QStringLiteral("[%1:%2]").arg(int(f->lsb) + int(f->bitWidth) - 1).arg(f->lsb);
  }
  bool valid = false;
  const U64 addr = GetAddress(node, &valid);
  if (!valid) return QString();
  // The shown address follows the separator preference; the export text never contains separators,
  // whatever the preference says.
  return display ? STR_FormatHexGrouped(addr, int(_AddrDigits()), false, _HexBlocks(), false)
                 : STR_FormatHexGrouped(addr, int(_AddrDigits()), true, false, false);
}

bool CRegistersDataModel::ParseValueText(const QModelIndex& index, const QString& input, U64* value) const {
  *value = 0;
  const CNode* node = NodeOf(index);
  if (!node) return false;
  const CRegister* reg = RegisterOf(node);
  const bool isField = node->kind == NODE_KIND_FIELD;
  // The base has to be the one GetValueText showed the value in, or an unchanged text would be
  // read back as another number: 10 means ten in decimal and sixteen in hexadecimal.
  int base = data(index, ROLE_DISPLAY_FORMAT).toInt();
  if (isField && base == 0) base = fieldDisplayFormat;
  if (base == 0) {
    const bool real = reg && (reg->valueType == 11 || reg->valueType == 12) && reg->children.isEmpty();
    base = isField ? 2 : real ? 10 : 16;
  }
  QString t = input;
  // Base 8 stands for a character literal, in which a space can be the value itself, so nothing is
  // removed from it.
  if (base != 8) {
    t.remove(QLatin1Char(' '));
    t.remove(QLatin1String("[0.]")).remove(QLatin1String("[1.]")).remove(QLatin1String("[.]"));
  }
  if (base == 10 && (node->valueType == 11 || node->valueType == 12)) {
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) return false;
    // A type 11 value is narrowed to float first, and its 32 bits go into the low half with the
    // upper half 0, matching how _FormatValue takes it apart.
    if (node->valueType == 11) {
      const float f = float(d);
      U32 bits;
      memcpy(&bits, &f, 4);
      *value = bits;
    } else {
      memcpy(value, &d, 8);
    }
    return true;
  }
  bool ok = false;
  if (base == 8) {
    const I64 c = STR_ParseCharLiteral(t, &ok);
    if (ok) *value = U64(c);
    return ok;
  }
  // The prefix that _FormatValue puts before binary digits is taken off again, so a shown text can
  // be entered unchanged.
  if (base == 2 && t.startsWith(QLatin1String("b'"))) t.remove(0, 2);
  const I64 v = STR_ParseInteger(t, base == 16 || base == 2 ? base : 0, &ok);
  if (!ok) return false;
  *value = U64(v);
  return true;
}

// --- check boxes -------------------------------------------------------------------------

bool CRegistersDataModel::IsCheckable(const QModelIndex& index) const {
  if (index.column() != 1) return false;
  const CNode* n = NodeOf(index);
  if (!n) return false;
  // For snapshots every row but a field has a box, core registers and containers included.
  // Otherwise a box stands for updating while the target runs, which is limited to memory-mapped
  // registers, their fields, and the peripheral rows above them.
  if (selectionMode) return n->kind != NODE_KIND_FIELD;
  if (IsMemoryMappedRegister(n)) return true;
  if (n->kind == NODE_KIND_FIELD && IsMemoryMappedRegister(n->parent)) return true;
  return n->kind == NODE_KIND_PERIPHERALS || n->kind == NODE_KIND_PERIPHERAL;
}

QVariant CRegistersDataModel::GetCheckState(const QModelIndex& index) const {
  if (index.column() != 1) return QVariant();
  const CNode* n = NodeOf(index);
  if (!n) return QVariant();
  // Sums up the children's boxes with the numbers of Qt::CheckState: 0 unchecked, 1 partial, 2
  // checked. Children at 2 and 0 give 1, as does a single partial child; children all at 2 give 2.
  // With no child that has a box the result is 0.
  auto combine = [&]() -> QVariant {
    bool some2 = false, some0 = false, some1 = false;
    const QModelIndex first = index.siblingAtColumn(0);
    const int rows = rowCount(first);
    for (int i = 0; i < rows; ++i) {
      const QVariant s = GetCheckState(this->index(i, 1, first));
      // Rows without a box of their own have no say in the result.
      if (!s.isValid()) continue;
      const int v = s.toInt();
      some2 |= v == 2;
      some0 |= v == 0;
      some1 |= v == 1;
    }
    if (some1 || (some2 && some0)) return 1;
    return some2 ? 2 : 0;
  };
  if (selectionMode) {
    if (n->kind == NODE_KIND_FIELD) return QVariant();
    if (n->kind == NODE_KIND_REGISTER) return static_cast<const CRegister*>(n)->selectedForSnapshot ? 2 : 0;
    return combine();
  }
  if (IsMemoryMappedRegister(n)) return static_cast<const CRegister*>(n)->updateWhileRunning ? 2 : 0;
  // A field has no state of its own and mirrors its register.
  if (n->kind == NODE_KIND_FIELD && IsMemoryMappedRegister(n->parent))
    return static_cast<const CRegister*>(n->parent)->updateWhileRunning ? 2 : 0;
  if (n->kind == NODE_KIND_PERIPHERALS || n->kind == NODE_KIND_PERIPHERAL) return combine();
  return QVariant();
}

// Sets the state of a row and of everything below it. Only registers store it; containers and
// fields derive theirs in GetCheckState, so ticking a container comes down to ticking the
// registers under it.
bool CRegistersDataModel::SetCheckState(const QModelIndex& index, bool ticked) {
  CNode* n = NodeOf(index);
  if (!n) return true;
  if (n->kind == NODE_KIND_REGISTER && index.column() == 1) {
    CRegister* r = static_cast<CRegister*>(n);
    (selectionMode ? r->selectedForSnapshot : r->updateWhileRunning) = ticked ? 1 : 0;
  }
  // The box sits in column 1, but rowCount answers 0 there, so the recursion has to start from
  // column 0 of the same row.
  const QModelIndex first = index.siblingAtColumn(0);
  const int rows = rowCount(first);
  if (rows > 0) emit dataChanged(this->index(0, 0, first), this->index(rows - 1, columnCount() - 1, first));
  for (int i = 0; i < rows; ++i) SetCheckState(this->index(i, index.column(), first), ticked);
  emit dataChanged(index, index);
  return true;
}

bool CRegistersDataModel::IsReadOnlyItem(const QModelIndex& index) const {
  if (selectionMode) return false;
  const CNode* n = NodeOf(index);
  // Without a connection a register can be edited as soon as its value is known, such as one from
  // a loaded snapshot. Any other row is read-only unless something editable lies below it; a row
  // without children is therefore read-only.
  if (!_Connected()) {
    if (!n) return true;
    if (n->kind == NODE_KIND_REGISTER) {
      bool valid = false;
      GetKnownValue(n, &valid);
      return !valid;
    }
    const QModelIndex first = index.siblingAtColumn(0);
    const int rows = rowCount(first);
    for (int i = 0; i < rows; ++i)
      if (!IsReadOnlyItem(this->index(i, index.column(), first))) return false;
    return true;
  }
  if (!index.isValid() || !n) return false;
  // The base class has to be named: this class's flags calls IsReadOnlyItem, so a plain virtual
  // call would recurse without end.
  const int baseMarker = (int(CTableModel::flags(index)) & (ITEM_FLAG_READ_ONLY | Qt::ItemIsDropEnabled)) ? 1 : 0;
  if (index.column() == 1) {
    if (!IsCheckable(index)) return baseMarker;
    // The box of a field shows the state of its register and cannot be changed from the field's
    // row.
    return n->kind == NODE_KIND_FIELD;
  }
  if (_Background()) {
    // The row itself or any ancestor may be the peripheral, so registers and fields at any depth
    // below one stay writable with this capability, whatever the base class marked.
    for (const CNode* a = n; a; a = a->parent)
      if (a->kind == NODE_KIND_PERIPHERALS || a->kind == NODE_KIND_PERIPHERAL) return false;
  }
  return baseMarker;
}

// --- data, flags, editing ----------------------------------------------------------------

QVariant CRegistersDataModel::data(const QModelIndex& index, int role) const {
  const CNode* n = NodeOf(index);
  switch (role) {
    case Qt::DisplayRole:
    case ROLE_EXPORT_TEXT: {
      if (!n) return QString();
      // Besides picking the address form, this turns digit grouping on for the view and off for
      // exported values.
      const bool display = role == Qt::DisplayRole;
      switch (index.column()) {
        case 0: return n->GetDisplayName();
        case 2: return GetValueText(index, display);
        case 3: return GetAddressText(index, display);
        case 4: return n->description;
        default: return QString();
      }
    }
    case Qt::DecorationRole: {
      if (index.column() != 0 || !n) return CTableModel::data(index, role);
      switch (n->kind) {
        case NODE_KIND_CPU: return GUI_GetIcon(QStringLiteral("cpu2.png"));
        case NODE_KIND_CPU_GROUP:
          return static_cast<const CGroup*>(n)->cpuModeItem ? QVariant() : QVariant(GUI_GetIcon(QStringLiteral("cpu2.png")));
        case NODE_KIND_CPU_SUBGROUP:
        case NODE_KIND_PERIPHERAL_GROUP:
        case NODE_KIND_CLUSTER: return GUI_GetIcon(QStringLiteral("folder-small-horizontal.png"));
        case NODE_KIND_FIELD: return GUI_GetIcon(QStringLiteral("flag-small.png"));
        case NODE_KIND_PERIPHERALS:
        case NODE_KIND_PERIPHERAL: return GUI_GetIcon(QStringLiteral("memory2.png"));
        default: return QVariant();
      }
    }
    case Qt::ToolTipRole: {
      if (!index.isValid() || !n) return QVariant();
      if (GetCheckState(index).isValid()) return QStringLiteral("Check to update SFR while CPU is running");
      // The tool tip methods may read a register from the target to fill in an unknown value, so
      // they are not const although this function is.
      auto* self = const_cast<CRegistersDataModel*>(this);
      if (n->kind == NODE_KIND_REGISTER) return self->GetRegisterToolTip(static_cast<CRegister*>(const_cast<CNode*>(n)));
      if (n->kind == NODE_KIND_FIELD) return self->GetFieldToolTip(static_cast<CField*>(const_cast<CNode*>(n)));
      if (n->kind == NODE_KIND_PERIPHERAL) return self->GetPeripheralToolTip(static_cast<const CPeripheral*>(n));
      return QVariant();
    }
    case Qt::FontRole:
      if (index.column() == 2 && n && n->kind != NODE_KIND_REGISTER && n->kind != NODE_KIND_FIELD)
        return GUI_GetFont(FONT_ITEM_NAME);
      return CTableModel::data(index, role);
    case Qt::TextAlignmentRole:
      // Has to come before the flag test below, which would align this column right: its flags
      // contain the same bit as those of the address column.
      if (index.column() == 2) return int(Qt::AlignLeft | Qt::AlignVCenter);
      if (headerData(index.column(), Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt() & 0x18)
        return int(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant();
    case Qt::CheckStateRole: return GetCheckState(index);
    case ROLE_SORT_VALUE: {
      const CRegister* r = RegisterOf(n);
      if (!r) return qulonglong(0);
      bool valid = false;
      const U64 v = GetRegisterValue(r, &valid);
      // A field sorts by its own bits, not by the value of the whole register. Rows without a
      // register sort as 0.
      if (n->kind == NODE_KIND_FIELD) return qulonglong(FieldValue(static_cast<const CField*>(n), v));
      return qulonglong(v);
    }
    case ROLE_REG_NODE_KIND: return n ? n->kind : 0;
    case ROLE_KEY_TEXT: return n ? n->GetQualifiedName() : QString();
    case ROLE_REG_ADDRESS: {
      bool valid = false;
      const U64 a = GetAddress(n, &valid);
      return valid ? QVariant(qulonglong(a)) : QVariant();
    }
    case ROLE_DROPDOWN_CHOICES:
      if (index.column() == 2 && n && n->kind == NODE_KIND_FIELD) {
        const CField* f = static_cast<const CField*>(n);
        if (!f->enumValueTexts.isEmpty()) return f->enumValueTexts;
      }
      return QVariant();
    case ROLE_VALUE_CELL: return index.column() == 2;
    case ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    case ROLE_READ_ONLY: return IsReadOnlyItem(index) ? 1 : 0;
    default: return CTableModel::data(index, role);
  }
}

Qt::ItemFlags CRegistersDataModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = CTableModel::flags(index);
  const CNode* n = NodeOf(index);
  const bool candidate = index.column() == 2 && !valuesReadOnly && n &&
                         (n->access == ACCESS_WRITE_ONLY || n->access == ACCESS_READ_WRITE);
  const bool checkable = IsCheckable(index);
  // The bit is cleared as well as set, so whatever the base class returned for it does not count.
  // The box column is excluded by the column test, and a write-only register stays editable
  // although its value is not shown.
  if (candidate && !checkable && !IsReadOnlyItem(index)) f |= Qt::ItemIsEditable;
  else f &= ~Qt::ItemIsEditable;
  if (checkable) f |= Qt::ItemIsUserCheckable;
  else f &= ~Qt::ItemIsUserCheckable;
  return f;
}

bool CRegistersDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role == Qt::CheckStateRole) {
    // Just a full tick (2) sets the state; a partial one (1) clears it like 0.
    SetCheckState(index, value.toInt() == 2);
    return true;
  }
  if (role == Qt::EditRole) {
    U64 v = 0;
    if (!ParseValueText(index, value.toString(), &v)) return CTableModel::setData(index, value, role);
    CNode* n = NodeOf(index);
    CRegister* reg = RegisterOf(n);
    if (!reg) return true;
    bool valid = false;
    // The known value is what a field's write is merged into. A register written as a whole needs
    // no read first, so an unknown one goes on with 0.
    U64 current = GetKnownValue(reg, &valid);
    // A field's neighbours keep their bits: an unknown register is read
    // first (registers with a read side effect are not, and merge over 0).
    if (!valid && (n->kind != NODE_KIND_FIELD || ReadRegister(reg, &current) == 0)) current = 0;
    if (n->kind == NODE_KIND_FIELD) {
      const CField* f = static_cast<const CField*>(n);
      // The entered value counts from bit 0 of the field, so the mask and lsb go along to place
      // it: with lsb 4 and mask 0x70, a 5 belongs at 0x50. The target row is the parent, because
      // registers are written and not fields.
      WriteMasked(index.parent().siblingAtColumn(0), v, f->mask, f->lsb, current);
    } else {
      WriteMasked(index.siblingAtColumn(0), v, ~0ull, 0, current);
    }
    return true;
  }
  return CTableModel::setData(index, value, role);
}

// --- tool tips ---------------------------------------------------------------------------

QString CRegistersDataModel::GetPeripheralToolTip(const CPeripheral* p) {
  CToolTip* tip = CToolTip::Instance();
  // The tool tip object is shared, so what the previous row left in it has to go first.
  tip->Clear();
  tip->title = p->GetDisplayName();
  tip->SetDescription(p->description);
  const QString addr = STR_FormatHexGrouped(p->baseAddress, int(_AddrDigits()), false, _HexBlocks(), false);
  tip->SetItems({QStringLiteral("Address")}, {addr});
  // The content is handed over through the shared object; the returned text is empty in all three
  // tool tip methods.
  return QString();
}

QString CRegistersDataModel::GetRegisterToolTip(CRegister* reg) {
  CToolTip* tip = CToolTip::Instance();
  tip->Clear();
  tip->title = reg->GetDisplayName();
  tip->SetDescription(reg->description);
  QStringList names, values;
  bool valid = false;
  U64 v = GetRegisterValue(reg, &valid);
  // The target is asked only if no value is known; a result of 0 means the read failed, and the
  // number rows below are then left out.
  if (!valid) valid = ReadRegister(reg, &v) != 0;
  if (reg->readAction != READ_ACTION_NONE) {
    names << QStringLiteral("read side effect");
    values << QString::fromLatin1(_ReadActionWord(reg->readAction));
  }
  if (valid) {
    const U32 digits = U32(reg->size / 4);
    names << QStringLiteral("Dec") << QStringLiteral("Hex");
    // Types other than 11 and 12 are passed as 10, which makes _FormatValue print a plain integer
    // grouped in thousands.
    values << _FormatValue(v, reg->valueType == 11 || reg->valueType == 12 ? reg->valueType : 10, 10, 0, true).trimmed()
           << STR_FormatHexGrouped(v, int(digits), false, _HexBlocks(), false).trimmed();
    // Small values are also shown as a character if it can be printed: 0x41 adds the text A, while
    // 10 adds nothing.
    if (v >= 1 && v <= 254 && QChar(char16_t(v)).isPrint()) {
      names << QStringLiteral("Text");
      values << QString(QChar(char16_t(v & 0xFF)));
    }
  }
  if (IsMemoryMappedRegister(reg)) {
    bool ok = false;
    const U64 a = GetAddress(reg, &ok);
    if (ok) {
      names << QStringLiteral("Address");
      values << STR_FormatHexGrouped(a, int(_AddrDigits()), false, _HexBlocks(), false);
    }
  }
  tip->SetItems(names, values);
  return QString();
}

QString CRegistersDataModel::GetFieldToolTip(CField* field) {
  CToolTip* tip = CToolTip::Instance();
  tip->Clear();
  tip->title = field->GetDisplayName();
  tip->SetDescription(field->description);
  QStringList names, values;
  CRegister* reg = RegisterOf(field);
  bool valid = false;
  U64 v = 0;
  if (reg) {
    v = GetRegisterValue(reg, &valid);
    if (!valid) valid = ReadRegister(reg, &v) != 0;
  }
  const U64 fv = reg ? FieldValue(field, v) : 0;
  // A field with a read side effect shows the kind of effect in place of its value.
  if (field->readAction != READ_ACTION_NONE) {
    names << QStringLiteral("read side effect");
    values << QString::fromLatin1(_ReadActionWord(field->readAction));
  } else if (valid) {
    auto it = field->enumValues.constFind(fv);
    if (it != field->enumValues.constEnd()) {
      names << QStringLiteral("value");
      // The description goes in parentheses after the number, and is left out when the entry has
      // none.
      values << STR_FormatUInt64(fv, true) + QLatin1Char(' ') +
                    (it->description.isEmpty() ? QString() : QLatin1Char('(') + it->description + QLatin1Char(')'));
    } else if (fv > 1) {
      names << QStringLiteral("hex") << QStringLiteral("dec") << QStringLiteral("bin");
      values << STR_FormatHexGrouped(fv, int((field->bitWidth + 3) / 4), false, _HexBlocks(), false)
             << STR_FormatUInt64(fv, true) << STR_FormatBinary(fv, field->bitWidth, false, 4);
      // A shift by 64 is undefined in C++, so a full-width field gets its mask directly. All bits
      // set is not taken for a character: a 6-bit field at 63 shows no question mark, but a 7-bit
      // field at 65 shows A.
      const U64 ones = field->bitWidth >= 64 ? ~0ull : ((1ull << field->bitWidth) - 1);
      if (fv != ones && fv < 256 && QChar(char16_t(fv)).isPrint()) {
        names << QStringLiteral("ascii");
        values << QString(QChar(char16_t(fv)));
      }
    } else {
      // Here the value is 0 or 1, which reads the same in all three bases, so one row is enough.
      names << QStringLiteral("value");
      values << QString::number(fv);
    }
  }
  tip->SetItems(names, values);
  return QString();
}

// The rows of the tree are numbered, so the index follows from the node's
// parents; a node deeper than 100 levels has none.
QModelIndex CRegistersDataModel::FindModelIndex(const QModelIndex& parent, const CNode* node, int depth) const {
  if (!node || depth > 100) return QModelIndex();
  // An invalid parent gives a null start, and the search then covers the whole tree.
  const CNode* start = NodeOf(parent);
  QList<const CNode*> path;
  for (const CNode* n = node; n && n != start; n = n->parent) {
    path.prepend(n);
    // The limit also ends the climb if the parent links ever form a loop.
    if (path.size() + depth > 101) return QModelIndex();
  }
  if (path.isEmpty()) return QModelIndex();
  // If the climb reached the root without meeting the start node, the node lies elsewhere in the
  // tree and has no index below this parent.
  if (start && path.first()->parent != start) return QModelIndex();
  // The topmost ancestor has to belong to the tree shown, so a node of another model's tree is
  // turned away.
  if (!start && !m_tree->TopLevelGroups().contains(const_cast<CNode*>(path.first()))) return QModelIndex();
  QModelIndex at = parent;
  for (const CNode* n : path) {
    at = index(n->row, 0, at);
    // Each step checks that the row number leads back to the same node; an outdated number gives
    // an invalid index instead of one for a neighbouring row.
    if (NodeOf(at) != n) return QModelIndex();
  }
  return at;
}
