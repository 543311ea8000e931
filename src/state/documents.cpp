// documents.cpp: the session's open documents as the source window
// publishes them.
#include "state/documents.h"

#include <algorithm>

#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"
#include "proginfo/proginfo.h"

namespace {

bool _SameDocument(const STATE_DOCUMENT& a, const STATE_DOCUMENT& b) {
  return a.fileNo == b.fileNo && a.path == b.path && a.cleanPath == b.cleanPath && a.fileName == b.fileName &&
         a.tabIndex == b.tabIndex && a.unsavedEdits == b.unsavedEdits;
}

}  // namespace

U32 STATE_DocumentKey(const QString& path) {
  const int no = ELF_GetFileNo(path);
  if (no != -1) return static_cast<U32>(no);
  return UTIL_HashString(path);
}

QList<STATE_DOCUMENT> STATE_TabDocuments() {
  QList<STATE_DOCUMENT> open;
  for (const STATE_DOCUMENT& d : CDocumentList::Instance()->Documents())
    if (d.open()) open.append(d);
  std::stable_sort(open.begin(), open.end(),
                   [](const STATE_DOCUMENT& a, const STATE_DOCUMENT& b) { return a.tabIndex < b.tabIndex; });
  return open;
}

CDocumentList* CDocumentList::Instance() {
  static CDocumentList* list = new CDocumentList();
  return list;
}

STATE_DOCUMENT CDocumentList::Find(const QString& text) const {
  if (text.isEmpty()) return STATE_DOCUMENT();
  const U32 key = STATE_DocumentKey(text);
  for (const STATE_DOCUMENT& d : documents)
    if (d.fileNo == key) return d;
  for (const STATE_DOCUMENT& d : documents)
    if (d.path == text || d.cleanPath == text) return d;
  if (VxFile::GetFileName(text) == text) {
    const STATE_DOCUMENT* found = nullptr;
    int count = 0;
    for (const STATE_DOCUMENT& d : documents) {
      if (d.fileName == text) {
        found = &d;
        count++;
      }
    }
    if (count == 1) return *found;
  }
  return STATE_DOCUMENT();
}

QString CDocumentList::ActivePath() const {
  if (active == -1) return QString();
  for (const STATE_DOCUMENT& d : documents)
    if (d.fileNo == static_cast<U32>(active)) return d.path;
  return QString();
}

bool CDocumentList::HasUnsavedChanges() const {
  for (const STATE_DOCUMENT& d : documents)
    if (d.unsavedEdits) return true;
  return false;
}

void CDocumentList::Publish(const QList<STATE_DOCUMENT>& now, I32 activeFileNo) {
  const QString before = ActivePath();
  bool changed = now.size() != documents.size();
  for (int i = 0; !changed && i < now.size(); i++) changed = !_SameDocument(now[i], documents[i]);
  documents = now;
  active = activeFileNo;
  if (changed) emit DocumentsChanged();
  const QString after = ActivePath();
  if (after != before) emit ActiveDocumentChanged(after);
}
