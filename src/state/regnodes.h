// regnodes.h: the register description tree: the CPU register set and the
// memory-mapped peripherals as nodes (groups, clusters, peripherals,
// registers, fields), deep copies, and the elements of SVD dim arrays.
// GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "foundation/types.h"

enum NODE_KINDS {
  NODE_KIND_NONE = 0,
  NODE_KIND_DEVICE = 1,             // template of the peripherals, not in the tree
  NODE_KIND_CPU = 2,                // the CPU root group
  NODE_KIND_CPU_GROUP = 3,          // a CPU register group
  NODE_KIND_CPU_SUBGROUP = 4,       // a sub-group made for a register's group name
  NODE_KIND_REGISTER = 6,
  NODE_KIND_FIELD = 7,
  NODE_KIND_PERIPHERALS = 8,        // the Peripherals root group
  NODE_KIND_PERIPHERAL_GROUP = 9,   // peripherals sharing a group name
  NODE_KIND_PERIPHERAL = 10,
  NODE_KIND_CLUSTER = 12
};

enum ACCESS_MODES { ACCESS_READ_ONLY = 0, ACCESS_WRITE_ONLY = 1, ACCESS_READ_WRITE = 2 };

enum READ_ACTIONS {
  READ_ACTION_NONE = 0,
  READ_ACTION_SET = 1,
  READ_ACTION_CLEAR = 2,
  READ_ACTION_MODIFY = 3,
  READ_ACTION_MODIFY_EXTERNAL = 4
};

enum MODIFIED_WRITE_VALUES {
  MWV_MODIFY = 0,
  MWV_ONE_TO_CLEAR = 1,
  MWV_ONE_TO_SET = 2,
  MWV_ONE_TO_TOGGLE = 3,
  MWV_ZERO_TO_CLEAR = 4,
  MWV_ZERO_TO_SET = 5,
  MWV_ZERO_TO_TOGGLE = 6,
  MWV_CLEAR = 7,
  MWV_SET = 8
};

struct WRITE_CONSTRAINT {
  U8 writeAsRead = 0;           // only the value read may be written back
  U8 useEnumeratedValues = 0;   // read, not enforced
  U64 minimum = 0;
  U64 maximum = ~0ull;
};

struct ENUM_VALUE {
  U64 value = 0;
  QString name;
  QString description;
};

// Largest SVD array made; larger ones are refused with a warning.
enum { REG_MAX_DIM = 65536 };

// Width in bits of a core register (the core plug-in's register size; 32
// while no plug-in is loaded).
U32 REG_CoreRegBits();
// The default write-constraint maximum of a width (0: the core register width).
U64 REG_WidthMax(U32 width);
// width ones from bit lsb up; 0 for width 0 or lsb of 64 and more; bits
// shifted past bit 63 drop.
U64 REG_BitMask(U32 width, U32 lsb);

class CNode {
 public:
  CNode() = default;
  CNode(const CNode& other);
  CNode& operator=(const CNode&) = delete;
  virtual ~CNode();
  // A deep copy of the node's own class under a new parent.
  virtual CNode* Clone(CNode* parent) const;
  // Element n of the array the node describes; null when it is none.
  virtual CNode* CloneDimElement(int n) const;
  virtual QString GetDisplayName() const;

  QString GetQualifiedName() const;
  // The qualified name as it would be were `skipped`, one of the node's
  // ancestors, not in its chain (null: the qualified name).
  QString GetQualifiedName(const CNode* skipped) const;
  QList<CNode*> GetChildrenOfKinds(const QList<int>& kinds) const;
  // The element's index text: the dim index text n, else n in decimal.
  QString DimIndexText(int n) const;

  I32 kind = NODE_KIND_NONE;
  QString name;           // for array elements with "%s" replaced
  QString description;
  I32 valueType = 10;     // base type code used to format and parse the value
  I32 access = ACCESS_READ_WRITE;
  I32 row = 0;            // position among the parent's children
  U32 registerCount = 0;  // registers in the subtree
  CNode* parent = nullptr;       // not owned
  QList<CNode*> children;        // owned
  U64 dim = 0;                   // array elements; 0 none
  U64 dimIncrement = 0;          // bytes (bits for fields)
  QStringList dimIndexTexts;
};

class CGroup : public CNode {
 public:
  CGroup(I32 kind, const QString& name);
  CGroup(const CGroup& other);
  CNode* Clone(CNode* parent) const override;

  U64 resetValue = 0;
  U64 resetMask = 0xFFFFFFFFull;
  U64 size = 32;          // register width in bits
  U8 cpuModeItem = 0;     // the value column shows the CPU mode

 protected:
  CGroup() = default;
};

class CCluster : public CGroup {
 public:
  CCluster();
  CCluster(const CCluster& other);
  CNode* Clone(CNode* parent) const override;
  CNode* CloneDimElement(int n) const override;

  U64 addressOffset = 0;
};

class CPeripheral : public CGroup {
 public:
  CPeripheral();
  explicit CPeripheral(const CGroup& deviceTemplate);
  CPeripheral(const CPeripheral& other);
  CNode* Clone(CNode* parent) const override;
  CNode* CloneDimElement(int n) const override;

  QString groupName;
  U64 baseAddress = 0;
};

class CRegister : public CGroup {
 public:
  // A register taking its properties from the node it is made under.
  explicit CRegister(const CNode* owner);
  CRegister(const CRegister& other);
  CNode* Clone(CNode* parent) const override;
  CNode* CloneDimElement(int n) const override;
  QString GetDisplayName() const override;

  QString displayName;
  QString groupName;
  QString aliasName;
  QString id;                 // a system register's identifier for the probe
  U64 addressOffset = 0;
  U32 indexCount = 0;         // valid entries of indexes, 0 to 8
  U32 indexes[8];             // core register indexes, lowest part first
  U8 updateWhileRunning = 0;  // re-read while the target runs
  U8 selectedForSnapshot = 0;
  WRITE_CONSTRAINT writeConstraint;
  U32 modifiedWriteValues = MWV_MODIFY;
  U32 readAction = READ_ACTION_NONE;
};

class CField : public CNode {
 public:
  explicit CField(const CRegister* reg);
  CField(const CField& other);
  CNode* Clone(CNode* parent) const override;
  CNode* CloneDimElement(int n) const override;

  U64 mask = 0;
  U8 bitWidth = 0;
  U8 lsb = 0;
  QMap<U64, ENUM_VALUE> enumValues;
  QStringList enumValueTexts;   // drop-down entries in document order
  WRITE_CONSTRAINT writeConstraint;
  U32 modifiedWriteValues = MWV_MODIFY;
  U32 readAction = READ_ACTION_NONE;
};
