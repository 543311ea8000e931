// reg_testenv.h: small SVD texts as in-memory files and a model that loads
// them, for the register window's tests.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeView>

#include "foundation/files/vxfile.h"
#include "ui/windows/registers/regmodel.h"

namespace regtest {

// Stores the text as an in-memory file and returns its name.
inline QString VirtualSvd(const QString& name, const QByteArray& text) {
  VxFile::GetVirtualFileData(name) = text;
  return name;
}

// A model over a view that the test owns; loads the files given.
struct MODEL {
  QTreeView view;
  CRegistersDataModel model{&view};
  explicit MODEL(const QStringList& files = {}) {
    view.setModel(&model);
    if (!files.isEmpty()) model.LoadSvdFiles(files);
  }
  CNode* Node(const QString& name) const { return model.FindNodeByName(name, Qt::CaseSensitive); }
  CRegister* Reg(const QString& name) const { return model.FindRegister(name, Qt::CaseSensitive); }
  QModelIndex Index(const QString& name, int column = 0) const {
    return model.FindModelIndex(QModelIndex(), Node(name), 0).siblingAtColumn(column);
  }
};

// A device file around a peripherals text.
inline QByteArray Device(const QByteArray& peripherals) {
  return "<?xml version=\"1.0\"?>\n<device><name>T</name><size>32</size><peripherals>" + peripherals +
         "</peripherals></device>";
}

}  // namespace regtest
