// documents.h: the session's open documents: every document the source
// window knows (open in a tab or only loaded), its key, its paths, whether
// it holds unsaved edits, and which is active. The source window publishes
// its documents here whenever they change; the File commands and anyone
// else read them whether or not the window was made.
// GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "foundation/types.h"

struct STATE_DOCUMENT {
  U32 fileNo = 0;             // the document's key (STATE_DocumentKey of its path)
  QString path;               // its file path as opened
  QString cleanPath;          // the path normalised
  QString fileName;           // the last part of the path
  int tabIndex = -1;          // its tab; -1: loaded, not open in a tab
  bool unsavedEdits = false;  // holds edits not yet saved
  bool open() const { return tabIndex != -1; }
};

// The key of a document: the program's file number of the path, else a
// hash of the path.
U32 STATE_DocumentKey(const QString& path);

// The documents open in tabs, in the order of their tabs.
QList<STATE_DOCUMENT> STATE_TabDocuments();

class CDocumentList : public QObject {
  Q_OBJECT
 public:
  static CDocumentList* Instance();

  const QList<STATE_DOCUMENT>& Documents() const { return documents; }
  // The document of a key, a path (as opened or normalised) or a file name
  // that only one document has; an empty record when none.
  STATE_DOCUMENT Find(const QString& pathOrName) const;
  // The active document's path; empty when none is active.
  QString ActivePath() const;
  // Some document holds unsaved edits.
  bool HasUnsavedChanges() const;

  // The source window's documents as they are now, and its active key
  // (-1: none). Signals only what changed.
  void Publish(const QList<STATE_DOCUMENT>& now, I32 activeFileNo);

 signals:
  void DocumentsChanged();
  void ActiveDocumentChanged(const QString& path);

 private:
  CDocumentList() = default;
  QList<STATE_DOCUMENT> documents;
  I32 active = -1;
};
