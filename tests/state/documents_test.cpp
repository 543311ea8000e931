// The session's document list: what a File command's path or name finds
// (the key, the path as opened or normalised, a file name only one document
// has), the active document, unsaved edits, and the signals of a change.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "state/documents.h"

namespace {

STATE_DOCUMENT _Doc(const char* path, const char* cleanPath, int tab, bool unsaved = false) {
  STATE_DOCUMENT d;
  d.path = QString::fromLatin1(path);
  d.cleanPath = QString::fromLatin1(cleanPath);
  d.fileName = d.path.mid(d.path.lastIndexOf(QLatin1Char('/')) + 1);
  d.fileNo = STATE_DocumentKey(d.path);
  d.tabIndex = tab;
  d.unsavedEdits = unsaved;
  return d;
}

class DocumentList : public ::testing::Test {
 protected:
  void SetUp() override {
    docs = {_Doc("/w/src/main.c", "/w/src/main.c", 0), _Doc("/w/src/../lib/util.c", "/w/lib/util.c", 1, true),
            _Doc("/w/a/dup.h", "/w/a/dup.h", -1), _Doc("/w/b/dup.h", "/w/b/dup.h", 2)};
    CDocumentList::Instance()->Publish(docs, static_cast<I32>(docs[1].fileNo));
  }
  void TearDown() override { CDocumentList::Instance()->Publish(QList<STATE_DOCUMENT>(), -1); }
  QList<STATE_DOCUMENT> docs;
};

TEST_F(DocumentList, PathsAndNamesFindTheirDocument) {
  struct Case {
    const char* text;
    const char* path;  // the document found; empty: none
  } cases[] = {
      {"/w/src/main.c", "/w/src/main.c"},
      {"main.c", "/w/src/main.c"},
      {"/w/lib/util.c", "/w/src/../lib/util.c"},   // normalised path
      {"/w/src/../lib/util.c", "/w/src/../lib/util.c"},
      {"dup.h", ""},                               // two documents have the name
      {"/w/b/dup.h", "/w/b/dup.h"},
      {"src/main.c", ""},                          // a partial path is no name
      {"", ""},
      {"/w/none.c", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDocumentList::Instance()->Find(QString::fromLatin1(c.text)).path, QString::fromLatin1(c.path)) << c.text;
}

TEST_F(DocumentList, ActiveOpenAndUnsavedState) {
  CDocumentList* list = CDocumentList::Instance();
  EXPECT_EQ(list->ActivePath(), QStringLiteral("/w/src/../lib/util.c"));
  EXPECT_TRUE(list->HasUnsavedChanges());
  EXPECT_FALSE(list->Find(QStringLiteral("/w/a/dup.h")).open());
  EXPECT_TRUE(list->Find(QStringLiteral("/w/b/dup.h")).open());
  // The same documents again signal nothing; a change of the active one or
  // of a document's state does.
  QSignalSpy changed(list, &CDocumentList::DocumentsChanged);
  QSignalSpy active(list, &CDocumentList::ActiveDocumentChanged);
  list->Publish(docs, static_cast<I32>(docs[1].fileNo));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(active.count(), 0);
  list->Publish(docs, static_cast<I32>(docs[0].fileNo));
  EXPECT_EQ(changed.count(), 0);
  ASSERT_EQ(active.count(), 1);
  EXPECT_EQ(active.at(0).at(0).toString(), QStringLiteral("/w/src/main.c"));
  docs[1].unsavedEdits = false;
  list->Publish(docs, static_cast<I32>(docs[0].fileNo));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(list->HasUnsavedChanges());
  // An active key no document has is no active document.
  list->Publish(docs, 12345);
  EXPECT_TRUE(list->ActivePath().isEmpty());
}

// The documents the Window menu lists: those open in tabs, in tab order,
// whatever order the window published them in.
TEST_F(DocumentList, TabDocumentsInTabOrder) {
  QStringList paths;
  for (const STATE_DOCUMENT& d : STATE_TabDocuments()) paths << d.path;
  EXPECT_EQ(paths, QStringList({"/w/src/main.c", "/w/src/../lib/util.c", "/w/b/dup.h"}));
  docs[0].tabIndex = 3;
  docs[2].tabIndex = 0;
  CDocumentList::Instance()->Publish(docs, -1);
  paths.clear();
  for (const STATE_DOCUMENT& d : STATE_TabDocuments()) paths << d.path;
  EXPECT_EQ(paths, QStringList({"/w/a/dup.h", "/w/src/../lib/util.c", "/w/b/dup.h", "/w/src/main.c"}));
}

}  // namespace
