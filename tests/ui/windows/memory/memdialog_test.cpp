// The memory range dialogs (field rules, fill checks, remembered values) and
// the hex editor's clipboard, fill, load and save against a recording host
// that serves a small memory image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <unistd.h>

#include "foundation/files/vxfile.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memdialog.h"

namespace {

// What the dialogs and the editor handed the host.
struct MdRecorder {
  QMap<U64, U8> memory;              // readable bytes; others read as not readable
  // With the default, ~0ull, no read the tests make is cut. A lower value ends the read at that
  // address, so a request for 0x10 bytes at 0x1000 with the limit at 0x1005 returns 5.
  U64 readLimit = ~0ull;             // reads stop short at this address
  // One entry per pfWriteMem call, in call order: start address and a copy of the bytes. A
  // transfer done in chunks leaves several entries.
  QList<QPair<U64, QByteArray>> writes;
  QStringList messages;              // "I:" info, "W:" warning
  // Four values in a fixed order: save path, load path, start address, size. A later save replaces
  // the whole list.
  QList<QVariant> saved;             // pfSaveSettings' values
  bool loadSettings = false;         // pfLoadSettings set, storing nothing
  QStringList boxes;                 // texts of message boxes shown
};
// The host callbacks capture nothing and reach the recorder through this pointer, so they may run
// only between SetUp and TearDown.
MdRecorder* md = nullptr;

// Builds the table of host callbacks. The `= {}` leaves the entries not set here empty, so
// pfLoadSettings stays null unless asked for; the dialog tells a host without it from one that has
// it but supplies no values.
HEX_EDITOR_API MdHost(bool loadSettings) {
  HEX_EDITOR_API api = {};
  api.pfReadMem = [](const HEX_MEM_ACCESS* a, U8* data, U8* status) {
    // Counts the bytes handled before readLimit. An address missing from the map still counts,
    // with data 0 and status 1, so an unreadable byte and a short read stay two separate outcomes.
    int n = 0;
    for (U64 i = 0; i < a->NumBytes; i++) {
      if (a->Addr + i >= md->readLimit) break;
      auto it = md->memory.constFind(a->Addr + i);
      data[i] = it == md->memory.constEnd() ? 0 : it.value();
      status[i] = it == md->memory.constEnd() ? 1 : 0;
      n++;
    }
    return n;
  };
  // Records the write and reports success, but leaves md->memory as it was: a later read does not
  // see what was written.
  api.pfWriteMem = [](const HEX_MEM_ACCESS* a, const U8* data, HEX_WRITE_RESULT*) {
    md->writes << qMakePair(a->Addr, QByteArray((const char*)data, (int)a->NumBytes));
    return 0;
  };
  api.pfPrintMessage = [](QString text, int kind) {
    // Kind 1 becomes "I:", any other kind "W:".
    md->messages << (kind == 1 ? "I:" : "W:") + text;
    return 0;
  };
  api.pfSaveSettings = [](QString, QStringList, QList<QVariant> values) { md->saved = values; };
  if (loadSettings) api.pfLoadSettings = [](QString, QStringList, QList<QVariant>*) {};
  return api;
}

// Fixture shared by the dialog and the transfer tests. It owns the recorder, the host table and
// the editor, and points the global md at the recorder for the length of one test.
class MemDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md = &r;
    // Message texts land in r.boxes, where a test can compare them with the wording it expects.
    CMessageBox::ExecHook = [](CMessageBox* box) {
      md->boxes << box->labelMessage->text();
    };
  }
  void TearDown() override {
    // The editor goes first, while md is still valid, because the callbacks it may hold
    // dereference md.
    editor.reset();
    // The hooks outlive the fixture object, so they are cleared here; otherwise one test's answers
    // would reach the next test.
    CMemRangeDialog::ExecHook = nullptr;
    CMessageBox::ExecHook = nullptr;
    GUI_OpenFileNameHook = nullptr;
    GUI_SaveFileNameHook = nullptr;
    md = nullptr;
  }
  // The editor is made once and shared by the dialogs of a test, and its address size is set
  // before the dialog is built. The host table is filled anew on each call, so r.loadSettings must
  // be set beforehand. The dialog gets raw pointers to both and must be gone before TearDown.
  std::unique_ptr<CMemDialog> MakeDialog(U8 addressSize = 4) {
    if (!editor) editor.reset(new CHexEditor(nullptr, Qt::WindowFlags(), QStringLiteral("MdEditor")));
    editor->SetAddressSize(addressSize);
    host = MdHost(r.loadSettings);
    return std::unique_ptr<CMemDialog>(new CMemDialog(editor.get(), Qt::WindowFlags(), &host));
  }
  // Enters text as a user would. QLineEdit::setText emits textChanged but not textEdited, so the
  // signal for user edits is emitted by hand; without it, rules tied to that signal would not run.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->textEdited(text);
  }
  static QPushButton* Ok(CMemRangeDialog* d) { return d->buttonBox->button(QDialogButtonBox::Ok); }

  // GoogleTest builds a new fixture object for every test, so the recorder starts empty each time,
  // but it is shared by the passes of a loop inside one test.
  MdRecorder r;
  HEX_EDITOR_API host;
  std::unique_ptr<CHexEditor> editor;
};


}  // namespace

// ---- the hex editor's dialog ----------------------------------------------------------------

// Field rules at address size 4 (and 1): what the user types and what the
// other fields then show.
TEST_F(MemDialogTest, FieldRulesKeepStartEndAndSizeConsistent) {
  // The end is start + size - 1. For FFFFFF00 and 100 that is FFFFFFFF, which the dialog refuses
  // by emptying the end; size FF gives FFFFFFFE and is shown. OK stays enabled in both cases.
  struct Case {
    U8 addressSize;
    const char* start;
    const char* size;   // typed after the start; null: not typed
    const char* end;    // typed last; null: not typed
    const char* wantEnd;
    // A size the user typed is kept as typed ("100"), while one worked out from the end is padded
    // to the address width: 100 to 100 gives 100 - 100 + 1 = "00000001".
    const char* wantSize;
    bool okEnabled;
  } cases[] = {
      {4, nullptr, nullptr, nullptr, "00000000", "0", true},        // fresh: size 0 copies the start
      {4, "1000", "0", nullptr, "00001000", "0", true},              // size 0 copies the start
      {4, "1000", "xyz", nullptr, "00001000", "xyz", true},            // not hexadecimal: like 0
      {4, "FFFFFF00", "100", nullptr, "", "100", true},              // would end at the limit
      {4, "FFFFFF00", "FF", nullptr, "FFFFFFFE", "FF", true},
      {4, "0", nullptr, "FFFFFFFF", "FFFFFFFF", "00000000", true},   // 0x100000000 cut to the address size
      {4, "100", nullptr, "FF", "FF", "", true},                     // end below start empties the size
      {4, "100", nullptr, "100", "100", "00000001", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start ? c.start : "fresh") + "/" + (c.size ? c.size : "-") + "/" + (c.end ? c.end : "-"));
    auto d = MakeDialog(c.addressSize);
    d->SetMode(MDM_SAVE);
    // The order matters, since an edit recalculates another field: a typed size sets the end, and
    // a typed end sets the size.
    if (c.start) Type(d->pEditBoxAddr, c.start);
    if (c.size) Type(d->pEditBoxSize, c.size);
    if (c.end) Type(d->editBoxEndAddr, c.end);
    EXPECT_EQ(d->editBoxEndAddr->text(), QString(c.wantEnd));
    EXPECT_EQ(d->pEditBoxSize->text(), QString(c.wantSize));
    EXPECT_EQ(Ok(d.get())->isEnabled(), c.okEnabled);
  }
  auto fresh = MakeDialog(4);
  EXPECT_EQ(fresh->pEditBoxAddr->text(), "00000000");
  // Here the size comes before the start, and the end must follow the later edit: 0x20 + 0x10 - 1
  // = 0x2F.
  Type(fresh->pEditBoxSize, "10");
  Type(fresh->pEditBoxAddr, "20");
  EXPECT_EQ(fresh->editBoxEndAddr->text(), "0000002F");
  // The outcome for size 0 depends on which field was edited last. Typing the 0 copies the start
  // into the end, as in the table's second row; typing a start afterwards empties the end.
  Type(fresh->pEditBoxSize, "0");
  Type(fresh->pEditBoxAddr, "30");
  EXPECT_EQ(fresh->editBoxEndAddr->text(), "") << "a start typed while the size is 0 empties the end";
  // One address byte leaves two hex digits: 0x1234 is cut to 0x34.
  auto small = MakeDialog(1);
  small->SetStartAddr(0x1234);
  EXPECT_EQ(small->pEditBoxAddr->text(), "34");
  small.reset();
  editor->SetAddressSize(4);  // for the other tests
}

// A value fits when it needs no more bytes than the width. Three bytes hold up to FFFFFF, so
// 1000000 is refused, while width 8 takes the full 64 bits. Width 5 is refused whatever the value.
TEST_F(MemDialogTest, FillAcceptsOnlyValuesThatFitTheWidth) {
  struct Case {
    const char* width;
    const char* value;
    const char* message;  // null: accepted
  } cases[] = {
      {"3", "FFFFFF", nullptr},
      {"3", "1000000", "Width not suitable for fill value:\nFill value is wider than width."},
      {"1", "100", "Width not suitable for fill value:\nFill value is wider than width."},
      {"8", "FFFFFFFFFFFFFFFF", nullptr},
      {"5", "1", "Invalid width specified."},
      {"2", "hello", nullptr},  // not hexadecimal: 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " " + c.value);
    // The recorder lives through the whole loop, so a message left from the previous row would
    // spoil the check that an accepted row shows none.
    r.boxes.clear();
    auto d = MakeDialog();
    d->SetMode(MDM_FILL);
    EXPECT_EQ(d->windowTitle(), "Fill Memory");
    EXPECT_EQ(d->labelFile->text(), "Fill Value:");
    // Asks isHidden rather than isVisible: the dialog is never shown here, so isVisible would be
    // false for both widgets and tell nothing.
    EXPECT_FALSE(d->pFrameWidth->isHidden());
    EXPECT_TRUE(d->pButtonSelectFile->isHidden());
    d->pComboBoxWidth->setEditText(c.width);
    Type(d->pEditBoxGenVal, c.value);
    // Calls the accept handler directly, so its own checks are tested whatever the state of the OK
    // button.
    d->OnButtonAcceptClicked();
    if (c.message) {
      EXPECT_EQ(r.boxes, QStringList{c.message});
      EXPECT_NE(d->GetResult(), 1) << "the dialog stays open";
    } else {
      EXPECT_TRUE(r.boxes.isEmpty());
      // Result 1 means accepted; a refused value leaves the result at something else.
      EXPECT_EQ(d->GetResult(), 1);
    }
  }
}

// Three dialogs in turn: an accepted load, a save that is refused and then cancelled, and two that
// show which path is proposed with and without a host.
TEST_F(MemDialogTest, RemembersPathsOnlyWhenAcceptedButStartAndSizeAlways) {
  QTemporaryDir dir;
  const QString file = dir.filePath("a.bin");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 0x100 bytes, so that picking the file should give size 100 and, from start 0, end FF.
    f.write(QByteArray(0x100, 'x'));
  }
  {
    auto d = MakeDialog();
    d->SetMode(MDM_LOAD);
    EXPECT_FALSE(Ok(d.get())->isEnabled()) << "no file named yet";
    // Static, so the hook can read it without capturing anything.
    static QString chosen;
    chosen = file;
    GUI_OpenFileNameHook = [](const QString& caption, const QString&) {
      EXPECT_EQ(caption, "Load Memory Data from...");
      return chosen;
    };
    // The click runs the file chooser, which the hook answers; the dialog then takes the size from
    // the file and works out the end.
    d->pButtonSelectFile->click();
    EXPECT_EQ(d->pEditBoxSize->text(), "100");
    EXPECT_EQ(d->editBoxEndAddr->text(), "000000FF");
    EXPECT_TRUE(Ok(d.get())->isEnabled());
    // In load mode the file decides the length, so the end is shown but cannot be edited.
    EXPECT_FALSE(d->editBoxEndAddr->isEnabled());
    d->OnButtonAcceptClicked();
    EXPECT_EQ(d->GetResult(), 1);
  }
  // Checked after the inner block has destroyed the dialog, so the values are those it left
  // behind.
  ASSERT_EQ(r.saved.size(), 4);
  EXPECT_EQ(r.saved[1].toString(), file) << "an accepted load remembers its file";
  {
    auto d = MakeDialog();
    d->SetMode(MDM_SAVE);
    // An empty path makes accept return without closing, so the same dialog can go on to be filled
    // in and cancelled.
    Type(d->pEditBoxGenVal, "");
    d->OnButtonAcceptClicked();
    EXPECT_NE(d->GetResult(), 1) << "a save without a path does nothing";
    // The path, start and size are all changed before the cancel, yet only start and size may turn
    // up in r.saved.
    Type(d->pEditBoxGenVal, dir.filePath("other.bin"));
    Type(d->pEditBoxAddr, "2000");
    Type(d->pEditBoxSize, "40");
    d->OnButtonCancelClicked();
  }
  // (this host stores nothing, so the paths are the defaults read at construction)
  EXPECT_EQ(r.saved[0].toString(), QDir::homePath() + "/data.bin") << "a cancelled save keeps the remembered path";
  EXPECT_EQ(r.saved[1].toString(), QDir::homePath() + "/data.bin");
  EXPECT_EQ(r.saved[2].toULongLong(), 0x2000u);
  EXPECT_EQ(r.saved[3].toULongLong(), 0x40u);
  // A host that stores nothing yet gives empty paths; without a host the
  // home folder's data.bin is proposed.
  r.loadSettings = true;
  // pfLoadSettings is now set but fills in nothing, and the path stays empty instead of falling
  // back to data.bin.
  auto d = MakeDialog();
  d->SetMode(MDM_SAVE);
  EXPECT_EQ(d->pEditBoxGenVal->text(), "");
  // With a null host there are no settings to ask for, so the default path applies. The object
  // name is built from the editor's name, "MdEditor", plus a suffix.
  CMemDialog bare(editor.get(), Qt::WindowFlags(), nullptr);
  bare.SetMode(MDM_SAVE);
  EXPECT_EQ(bare.pEditBoxGenVal->text(), QDir::homePath() + "/data.bin");
  EXPECT_EQ(bare.objectName(), "MdEditor_MemDialog");
}

// ---- the generic dialog ---------------------------------------------------------------------

TEST_F(MemDialogTest, GenericDialogRulesAndModes) {
  // This dialog works with 64-bit addresses and no padding: 1000 + 100 - 1 shows as "10FF".
  // FFFFFFFFFFFFFF00 + FD - 1 = FFFFFFFFFFFFFFFC is the highest end accepted in the table; one
  // more empties the end. Unlike the editor's dialog, it disables OK when there is no valid end.
  struct Case {
    int mode;
    const char* start;
    const char* size;
    const char* wantEnd;
    bool okEnabled;
  } cases[] = {
      {MDM_SAVE, "FFFFFFFFFFFFFF00", "FD", "FFFFFFFFFFFFFFFC", true},
      {MDM_SAVE, "FFFFFFFFFFFFFF00", "FE", "", false},
      {MDM_ADD_REGION, "1000", "100", "10FF", true},
      {MDM_ADD_REGION, "1000", nullptr, "", false},  // the size is still empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + (c.size ? c.size : "-"));
    CGenericMemoryDialog d(nullptr, Qt::WindowFlags());
    d.SetMode(c.mode);
    // An empty path or name does not hold OK back here: the first and third rows are accepted with
    // it.
    d.SetGenericVal(QString());
    if (c.mode == MDM_ADD_REGION) {
      EXPECT_EQ(d.windowTitle(), "Add Memory Region");
      EXPECT_EQ(d.labelFile->text(), "Name:");
      EXPECT_TRUE(d.pButtonSelectFile->isHidden());
      EXPECT_FALSE(Ok(&d)->isEnabled()) << "all three fields start empty";
    }
    Type(d.pEditBoxAddr, c.start);
    if (c.size) Type(d.pEditBoxSize, c.size);
    EXPECT_EQ(d.editBoxEndAddr->text(), QString(c.wantEnd));
    EXPECT_EQ(Ok(&d)->isEnabled(), c.okEnabled);
    if (c.okEnabled) {
      d.OnButtonAcceptClicked();
      EXPECT_EQ(d.GetResult(), 1);
    }
  }
  // Load: a virtual file's length is the size; Escape leaves with 2.
  VxFile::GetVirtualFileData(":memory:region.bin") = QByteArray(0x100, '\1');
  ASSERT_TRUE(VxFile::IsVirtualFile(":memory:region.bin"));
  CGenericMemoryDialog d(nullptr, Qt::WindowFlags());
  d.SetMode(MDM_LOAD);
  // Naming the file sets the size to its length, 0x100; with start 0 the end is then FF.
  d.SetGenericVal(":memory:region.bin");
  d.SetStartAddr(0);
  EXPECT_EQ(d.pEditBoxSize->text(), "100");
  EXPECT_EQ(d.editBoxEndAddr->text(), "FF");
  EXPECT_TRUE(Ok(&d)->isEnabled());
  d.show();
  QTest::keyClick(&d, Qt::Key_Escape);
  // Result 2 tells a dialog left with Escape from an accepted one, which gives 1.
  EXPECT_EQ(d.GetResult(), 2);
}

// ---- clipboard, fill, load and save ---------------------------------------------------------

namespace {

// Adds a shown editor, helpers for selection and memory, and scripted answers to the range dialog.
// The tests trigger an editor action, then check the clipboard, the recorded writes and the
// messages.
class HexTransferTest : public MemDialogTest {
 protected:
  // A shown editor with 16 bytes per line from 0x1000, items of `item` bytes.
  CHexEditor* Editor(U8 item = 1) {
    // Replaces an editor left from an earlier pass, so cursor, selection and item size start anew.
    // The bytes in r.memory stay.
    editor.reset(new CHexEditor(nullptr, Qt::WindowFlags(), QStringLiteral("MdHex")));
    editor->SetHostApi(MdHost(true));
    editor->resize(2000, 1400);
    editor->show();
    editor->SetAddressSize(4);
    editor->SetBytesPerItem(item);
    // The bytes per line depend on the width of the text area in characters, and that on the font
    // and the item size. The loop widens the area one column at a time until the editor reports
    // 16.
    for (int columns = 60; columns < 200; columns++) {
      editor->pTextEditor->setFixedSize(columns * editor->charWidth, 8 * editor->lineHeight);
      // Lets the resize reach the editor before its bytes per line are read.
      QApplication::processEvents();
      if (editor->GetBytesPerLine() == 16) break;
    }
    EXPECT_EQ(editor->GetBytesPerLine(), 16u);
    editor->GotoAddress(0x1000, true, false);
    // Drops whatever the set-up itself caused, so a test sees only the messages and writes of its
    // own actions.
    r.messages.clear();
    r.writes.clear();
    return editor.get();
  }
  // Both ends are included and the anchor may be the higher one: 0x1004 to 0x1001 selects four
  // bytes. NormalizeSelection must follow, as the two fields are set directly.
  void Select(U64 anchor, U64 end) {
    editor->selAnchor = anchor;
    editor->selEnd = end;
    editor->NormalizeSelection();
  }
  // Adds to the memory image; bytes set earlier at other addresses remain.
  void Bytes(U64 a, const QByteArray& bytes) {
    for (int i = 0; i < bytes.size(); i++) r.memory[a + i] = (U8)bytes[i];
  }
  // Answers the next dialog: mode checks, then the fields typed, then accepted.
  static std::function<void(CMemDialog*)> answer;
  static void Answer(std::function<void(CMemDialog*)> f) {
    answer = std::move(f);
    CMemRangeDialog::ExecHook = [](CMemRangeDialog* d) {
      // The cast is unchecked, so the hook fits only dialogs that really are a CMemDialog, as the
      // editor's are here.
      answer(static_cast<CMemDialog*>(d));
      return d->GetResult() == 1 ? 1 : 0;
    };
  }
  // Joins the recorded chunks in call order and ignores their addresses, so tests check the first
  // address separately.
  QByteArray Written() const {
    QByteArray all;
    for (const auto& w : r.writes) all += w.second;
    return all;
  }
};
std::function<void(CMemDialog*)> HexTransferTest::answer;

}  // namespace

TEST_F(HexTransferTest, CopiesInFourFormats) {
  Editor(1);
  Bytes(0x1000, QByteArray::fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"));
  QClipboard* clip = QApplication::clipboard();
  // Third byte of the first line to the second of the next.
  Select(0x1002, 0x1011);
  editor->OnActionCopyHexTriggered();
  EXPECT_EQ(clip->text().toStdString(), "02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F\n10 11");
  EXPECT_EQ(r.messages.last(), "I:Memory selection copied to the clipboard (format=hex)");
  // Text: one character per byte, dots for the unprintable.
  Bytes(0x1020, QByteArray::fromHex("41007FAD7A"));
  Select(0x1020, 0x1024);
  editor->OnActionCopyTextTriggered();
  EXPECT_EQ(clip->text(), "A...z");
  // Binary of a backward selection: from its lower end.
  Select(0x1004, 0x1001);
  editor->OnActionCopyBinaryTriggered();
  EXPECT_EQ(clip->mimeData()->data("application/octet-stream"), QByteArray::fromHex("01020304"));
  EXPECT_EQ(r.messages.last(), "I:Memory selection copied to the clipboard (format=binary)");
  // C initializer, 4-byte items: little-endian values whatever the byte order shown.
  for (int big : {0, 1}) {
    Editor(4);
    editor->bigEndian = big;
    Bytes(0x1000, QByteArray::fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"));
    Select(0x1000, 0x1017);
    editor->OnActionCopyIntListTriggered();
    EXPECT_EQ(QString::fromLatin1(clip->mimeData()->data("text/plain")),
              "0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C,\n0x13121110, 0x17161514");
    EXPECT_EQ(r.messages.last(), "I:Memory selection copied to the clipboard (format=hex as C initializer)");
  }
}

TEST_F(HexTransferTest, EmptySelectionsAndUnreadableBytes) {
  Editor(1);
  // The length is zeroed directly to get an empty selection. Hex and text then still report a
  // copy, of an empty string, while binary and the C initializer warn that there is nothing to
  // copy.
  editor->selLength = 0;
  editor->OnActionCopyHexTriggered();
  editor->OnActionCopyTextTriggered();
  editor->OnActionCopyBinaryTriggered();
  editor->OnActionCopyIntListTriggered();
  EXPECT_EQ(r.messages, QStringList({"I:Memory selection copied to the clipboard (format=hex)",
                                     "I:Memory selection copied to the clipboard (format=text)",
                                     "W:Copy action could not be performed: no data to copy",
                                     "W:Copy action could not be performed: no data to copy"}));
  EXPECT_EQ(QApplication::clipboard()->text(), "");
  // Unreadable bytes show dashes in hex, points in text.
  Bytes(0x1000, QByteArray::fromHex("41"));
  // Only 0x1000 is in the memory image; the host reports 0x1001 with status 1, and it is shown as
  // "--" or ".".
  Select(0x1000, 0x1001);
  editor->OnActionCopyHexTriggered();
  EXPECT_EQ(QApplication::clipboard()->text(), "41 --");
  editor->OnActionCopyTextTriggered();
  EXPECT_EQ(QApplication::clipboard()->text(), "A.");
}

TEST_F(HexTransferTest, PasteWritesTheClipboardBytesAtTheCursorItem) {
  Editor(4);
  // The cursor is inside the item covering 0x1004 to 0x1007, so the paste starts at 0x1004. Only
  // the two clipboard bytes are written; the item is not padded to four.
  editor->SetCursor(0x1006, 0);
  QApplication::clipboard()->setText("AB");
  editor->OnActionPasteTriggered();
  ASSERT_EQ(r.writes.size(), 1);
  EXPECT_EQ(r.writes[0].first, 0x1004u);
  EXPECT_EQ(r.writes[0].second, QByteArray("AB"));
  // Past the end of the address space: cut there, with a warning.
  r.writes.clear();
  editor->GotoAddress(0xFFFFFF00, true, false);
  // With 4-byte addresses, four bytes remain from 0xFFFFFFFC to 0xFFFFFFFF, so "123456789" is cut
  // to "1234".
  editor->SetCursor(0xFFFFFFFC, 0);
  QApplication::clipboard()->setText("123456789");
  editor->OnActionPasteTriggered();
  EXPECT_EQ(Written(), QByteArray("1234"));
  EXPECT_TRUE(r.messages.contains("W:the data was cut at the end of the address space"));
  // Only text and raw bytes are pasted.
  QMimeData* mime = new QMimeData;
  mime->setData("image/png", "x");
  QApplication::clipboard()->setMimeData(mime);
  editor->OnActionPasteTriggered();
  EXPECT_EQ(r.messages.last(), "W:Cannot paste clipboard contents: unsupported content type");
}

// 100 MB of raw clipboard bytes: pasted whole in chunks, or cut at the end
// of the address space with a warning.
TEST_F(HexTransferTest, AHundredMegabytesPasteWholeOrStopAtTheEnd) {
  Editor(4);
  QByteArray big(100 * 1000 * 1000, '\0');
  // Marks the start of each 4096-byte block with the low byte of its number, so the data is not
  // uniform and the comparison covers content as well as length.
  for (int i = 0; i < big.size(); i += 4096) big[i] = (char)(i >> 12);
  struct Case {
    U64 cursor;
    qsizetype written;
    bool warned;
  } cases[] = {{0x1000, big.size(), false}, {0xFFFFF000, 0x1000, true}};
  // From 0x1000 the 100,000,000 bytes end well below the 32-bit limit. From 0xFFFFF000 only 0x1000
  // bytes are left, so the rest must be cut and the warning given.
  for (const Case& c : cases) {
    r.writes.clear();
    r.messages.clear();
    editor->GotoAddress(c.cursor, true, false);
    editor->SetCursor(c.cursor, 0);
    // A new object for each pass, since the clipboard takes ownership of the one before.
    QMimeData* mime = new QMimeData;
    mime->setData("application/octet-stream", big);
    QApplication::clipboard()->setMimeData(mime);
    editor->OnActionPasteTriggered();
    ASSERT_FALSE(r.writes.isEmpty()) << std::hex << c.cursor;
    EXPECT_EQ(r.writes.first().first, c.cursor);
    // Only the large case must be split; the chunk size itself is left open.
    if (c.written > (1 << 20)) {
      EXPECT_GT(r.writes.size(), 1) << "in chunks";
    }
    const QByteArray all = Written();
    EXPECT_EQ(all.size(), c.written) << std::hex << c.cursor;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both arrays, as EXPECT_EQ
    // would.
    EXPECT_TRUE(all == big.left(c.written)) << std::hex << c.cursor;
    EXPECT_EQ(r.messages.contains("W:the data was cut at the end of the address space"), c.warned);
  }
}

// The pattern is the value's low bytes first, repeated and cut at the end of the range: 0x1234 at
// width 2 over five bytes gives 34 12 34 12 34. Width 1 is logged as FillMemory without a width,
// the wider ones as FillMemoryEx with it.
TEST_F(HexTransferTest, FillWritesThePatternAndReportsItsCommand) {
  struct Case {
    const char* width;
    const char* value;
    QByteArray bytes;
    const char* line;
  } cases[] = {
      {"2", "1234", QByteArray::fromHex("3412341234"), "I:Target.FillMemoryEx (0x1008, 0x5, 2, 0x1234);"},
      {"1", "AB", QByteArray::fromHex("ABABABABAB"), "I:Target.FillMemory (0x1008, 0x5, 0xab);"},
      {"3", "112233", QByteArray::fromHex("3322113322"), "I:Target.FillMemoryEx (0x1008, 0x5, 3, 0x112233);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Editor(1);
    Select(0x1008, 0x100C);
    static const Case* current;
    current = &c;
    Answer([](CMemDialog* d) {
      EXPECT_EQ(d->GetMode(), MDM_FILL);
      EXPECT_EQ(d->pEditBoxAddr->text(), "00001008") << "the selection is proposed";
      // Both ends of the selection count: 0x100C - 0x1008 + 1 = 5.
      EXPECT_EQ(d->pEditBoxSize->text(), "5");
      d->pComboBoxWidth->setEditText(current->width);
      d->SetGenericVal(current->value);
      d->OnButtonAcceptClicked();
    });
    editor->OnActionFillTriggered();
    EXPECT_EQ(Written(), c.bytes);
    // value(0) gives a default entry for an empty list, so a fill that wrote nothing fails the
    // check instead of indexing out of range.
    EXPECT_EQ(r.writes.value(0).first, 0x1008u);
    EXPECT_EQ(r.messages.value(0), QString(c.line));
  }
}

TEST_F(HexTransferTest, SaveWritesTheRangeAndKeepsOldFilesOnFailure) {
  QTemporaryDir dir;
  Editor(1);
  Bytes(0x1000, QByteArray::fromHex("00112233445566778899"));
  static QString path;
  // Runs one save through the dialog. The arguments are copied into statics that the answer reads
  // while the dialog is open, and old messages are dropped so that only this save's remain.
  auto save = [&](const QString& p, const char* start, const char* size) {
    path = p;
    static QString s, n;
    s = start;
    n = size;
    Answer([](CMemDialog* d) {
      EXPECT_EQ(d->GetMode(), MDM_SAVE);
      d->SetGenericVal(path);
      Type(d->pEditBoxAddr, s);
      Type(d->pEditBoxSize, n);
      d->OnButtonAcceptClicked();
    });
    r.messages.clear();
    editor->OnActionSaveTriggered();
  };
  // A missing folder is made.
  const QString fresh = dir.filePath("new/folder/out.bin");
  // Offsets 2 to 5 of the bytes at 0x1000 are 22 33 44 55; the two folders in the path do not
  // exist beforehand.
  save(fresh, "1002", "4");
  QFile f(fresh);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray::fromHex("22334455"));
  EXPECT_EQ(r.messages, QStringList{"I:Target.SaveMemory (\"" + fresh + "\", 0x1002, 0x4);"});
  // Failures keep the old file and report no command line.
  const QString old = dir.filePath("old.bin");
  // Returns nothing because ASSERT_TRUE needs a void function; a failure there leaves only this
  // lambda.
  auto writeOld = [&] {
    QFile o(old);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("old contents");
  };
  auto oldKept = [&] {
    QFile o(old);
    return o.open(QIODevice::ReadOnly) && o.readAll() == "old contents";
  };
  writeOld();
  // The host delivers 5 of the 16 bytes asked for, and the save must give up without touching the
  // old file.
  r.readLimit = 0x1005;  // a short read
  save(old, "1000", "10");
  EXPECT_TRUE(oldKept());
  EXPECT_EQ(r.messages,
            QStringList{"W:failed to save memory data: not all bytes were sucessfully read from the target"});
  // Restored, or the saves that follow could fail on reading rather than on the file error they
  // are meant to show.
  r.readLimit = ~0ull;
  // A full device: written in place (never replaced), and the failure told.
  if (QFileInfo("/dev/full").exists() && !QFileInfo("/dev/full").isFile()) {
    r.messages.clear();
    // Tried with 64 KB and then with 4 bytes, because a small write can sit in a buffer and fail
    // only when flushed; the error must be reported either way.
    editor->WriteMemoryFile(0x1000, QByteArray(1 << 16, 'x'), "/dev/full");
    EXPECT_EQ(r.messages, QStringList{"W:could not write file: No space left on device"});
    EXPECT_FALSE(QFileInfo("/dev/full").isFile()) << "the device node stays";
    r.messages.clear();
    save("/dev/full", "1000", "4");
    EXPECT_EQ(r.messages, QStringList{"W:could not write file: No space left on device"});
    EXPECT_FALSE(QFileInfo("/dev/full").isFile());
  }
  // A folder that cannot be made (a file stands in its place).
  save(old + "/inside.bin", "1000", "4");
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages[0].startsWith("W:could not open file for writing: ")) << r.messages[0].toStdString();
  EXPECT_TRUE(oldKept());
  if (geteuid() == 0) return;  // root writes into read-only folders
  QDir(dir.path()).mkdir("ro");
  const QString ro = dir.filePath("ro/old.bin");
  {
    QFile o(ro);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("old contents");
  }
  // Takes away write permission on the folder only. No file can then be created or replaced in it,
  // so the save must fail and leave the old contents.
  QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
  save(ro, "1000", "4");
  // Given back before the checks, which may leave the test early; otherwise QTemporaryDir could
  // not remove the folder's contents.
  QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile o(ro);
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  EXPECT_EQ(o.readAll(), "old contents");
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages[0].startsWith("W:could not open file for writing: ")) << r.messages[0].toStdString();
}

TEST_F(HexTransferTest, LoadWritesTheFileBytes) {
  QTemporaryDir dir;
  Editor(1);
  const QString data = dir.filePath("data.bin"), empty = dir.filePath("empty.bin");
  {
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromHex("DEADBEEF"));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
  }
  // With one-byte items the cursor address is itself the start of an item, so 0x1003 is proposed
  // unchanged.
  editor->SetCursor(0x1003, 0);
  static QString path;
  path = data;
  Answer([](CMemDialog* d) {
    EXPECT_EQ(d->GetMode(), MDM_LOAD);
    EXPECT_EQ(d->pEditBoxAddr->text(), "00001003") << "the cursor is proposed";
    // Setting the path also takes the size from the file, four bytes here, so no size needs to be
    // typed.
    d->SetGenericVal(path);
    EXPECT_EQ(d->pEditBoxSize->text(), "4");
    d->OnButtonAcceptClicked();
  });
  editor->OnActionLoadTriggered();
  EXPECT_EQ(Written(), QByteArray::fromHex("DEADBEEF"));
  EXPECT_EQ(r.writes.value(0).first, 0x1003u);
  EXPECT_EQ(r.messages, QStringList{"I:Target.LoadMemory (\"" + data + "\", 0x1003);"});
  // A size above the file's length writes the file's bytes only.
  r.writes.clear();
  r.messages.clear();
  // Called directly, without the dialog, since the dialog would set the size from the file. Of the
  // 16 bytes asked for, the four that exist are written and a warning comes first.
  editor->LoadMemory(0x2000, 0x10, data);
  EXPECT_EQ(Written(), QByteArray::fromHex("DEADBEEF"));
  EXPECT_EQ(r.messages.first(), "W:the file holds fewer bytes than the size to load");
  // Missing and empty files.
  r.writes.clear();
  r.messages.clear();
  editor->LoadMemory(0x2000, 4, dir.filePath("missing.bin"));
  EXPECT_EQ(r.messages, QStringList{"W:could not open file for reading"});
  r.messages.clear();
  // With no bytes there is no host write; the editor reports a failed write and still logs the
  // command line.
  editor->LoadMemory(0x2000, 0, empty);
  EXPECT_TRUE(r.writes.isEmpty());
  EXPECT_EQ(r.messages, QStringList({"W:failed to write target memory", "I:Target.LoadMemory (\"" + empty + "\", 0x2000);"}));

  // A typed path sizes the load by its file, whatever size was shown last;
  // a load of part of the file says so instead of logging the whole load.
  const QString sixteen = dir.filePath("sixteen.bin");
  {
    QFile f(sixteen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
  }
  r.writes.clear();
  r.messages.clear();
  path = sixteen;
  Answer([](CMemDialog* d) {
    // Puts in a stale size that the typed path must replace. keyClicks sends real key events, so
    // the field's edit handling runs for each character, and the full path yields 0x10, the file's
    // 16 bytes.
    d->SetNumBytes(5);
    d->pEditBoxGenVal->clear();
    QTest::keyClicks(d->pEditBoxGenVal, path);
    EXPECT_EQ(d->pEditBoxSize->text(), "10");
    d->OnButtonAcceptClicked();
  });
  editor->OnActionLoadTriggered();
  EXPECT_EQ(Written(), QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
  EXPECT_EQ(r.messages, QStringList{"I:Target.LoadMemory (\"" + sixteen + "\", 0x1003);"});
  r.writes.clear();
  r.messages.clear();
  // The opposite of the oversized request: five bytes of 16 are written, and the message gives
  // both numbers in decimal in place of the command line.
  editor->LoadMemory(0x2000, 5, sixteen);
  EXPECT_EQ(Written(), QByteArray::fromHex("0011223344"));
  EXPECT_EQ(r.messages, QStringList{"W:5 of the file's 16 bytes were loaded"});
}
