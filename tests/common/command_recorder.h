// command_recorder.h: notes the runs of chosen commands of the command table
// for one scope, through the table's own path (CMD_Execute reaches a bound
// action, its trigger the connected slot). A command without a bound action
// gets one for the scope; the recorder's slots and the actions it bound end
// with it, so the next test finds the table as it was. GUI thread only.
//   TEST_CommandRecorder rec({CMD_EDIT_PREFERENCE});
//   ... rec.runs[0].id, rec.runs[0].args (the texts the command was given)
#pragma once

#include <QAction>
#include <QList>
#include <QObject>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"

class TEST_CommandRecorder {
 public:
  struct RUN {
    int id;            // the command
    QStringList args;  // its argument texts as the command read them
  };

  explicit TEST_CommandRecorder(std::initializer_list<int> ids) {
    for (int id : ids) {
      if (!CMD_GetAction(id)) {
        auto action = std::make_unique<QAction>();
        action->setObjectName(CMD_FindInfo(id).ActionName);
        CMD_BindAction(id, action.get());
        m_bound.push_back(std::move(action));
      }
      CMD_ConnectSlot(id, &m_context, [this, id] { runs.append(RUN{id, CMD_GetStoredArgs(id)}); }, false);
    }
  }
  TEST_CommandRecorder(const TEST_CommandRecorder&) = delete;
  TEST_CommandRecorder& operator=(const TEST_CommandRecorder&) = delete;

  // The ids of the runs, in order.
  QList<int> Ids() const {
    QList<int> ids;
    for (const RUN& r : runs) ids << r.id;
    return ids;
  }

  QList<RUN> runs;

 private:
  QObject m_context;                              // ends the recording slots
  std::vector<std::unique_ptr<QAction>> m_bound;  // the actions bound here; unbound when destroyed
};
