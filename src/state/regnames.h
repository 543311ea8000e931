// regnames.h: the core register names of the CPU register set in use, as an
// immutable table that the GDB back-end, expressions and snapshots consult
// whether or not a register window exists. Built on the GUI thread from a
// loaded tree or a CPU description file; published and read under a mutex
// (any thread may read a published table).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/types.h"

class CRegisterTreeState;

// One core register: its identifier and the core register indexes of its parts.
struct REG_CORE_NAME {
  U32 id = 0xFFFFFFFFu;     // the model's register identifier
  U32 indexCount = 0;       // parts, at most 8
  U32 indexes[8] = {};      // core register index of each part
  std::string name;         // the register's name as the file gives it
  std::string aliasName;    // its alias, empty when none
};

class CCoreRegisterNames {
 public:
  // The core registers of a tree's CPU register sets under every name the
  // tree finds them by (case aside); the first register wins a name.
  static std::shared_ptr<const CCoreRegisterNames> FromTree(const CRegisterTreeState& tree);
  // The core registers of one CPU description file (GUI thread).
  static std::shared_ptr<const CCoreRegisterNames> FromFile(const QString& path);

  const REG_CORE_NAME* Find(const char* name) const;
  const REG_CORE_NAME* FindById(U32 id) const;
  // The register's name and alias.
  QStringList Names(U32 id) const;
  size_t Count() const { return m_entries.size(); }

 private:
  std::vector<REG_CORE_NAME> m_entries;
  std::unordered_map<std::string, size_t> m_byName;  // lower-case UTF-8 name -> entry
  std::unordered_map<U32, size_t> m_byId;            // identifier -> first entry
};

// A single-part core register of the table in use, by name (case and
// surrounding blanks aside) or, for a null name, by identifier.
bool REGNAMES_Find(const QString& name, U32 id, REG_CORE_NAME* out);
// Such a register read through the target-data cache, or written as the
// device's register job: 1 done, 0 not (GUI thread).
int REGNAMES_Read(const REG_CORE_NAME& reg, U64* value);
int REGNAMES_Write(const REG_CORE_NAME& reg, U64 value);

// Publishes the table in use (null: none); any later reader gets it.
void REGNAMES_Publish(std::shared_ptr<const CCoreRegisterNames> table);
// The table in use, null when none was published. Any thread.
std::shared_ptr<const CCoreRegisterNames> REGNAMES_Current();
