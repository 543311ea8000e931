// svdvalues.h: the value readers of the SVD reader: texts, numbers in the
// SVD number syntax, flags, access and side-effect codes, write constraints,
// field bit positions, enumerated values and dim index lists, each read from
// a child element of the element being read. None of them reports anything.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/files/xml.h"
#include "state/regnodes.h"

// The no-number mark passed as the default of XML_GetNodeValueU64.
constexpr U64 SVD_NO_NUMBER = 0xFEFEEFEFFEFEFFEEull;

// First child element (or attribute) whose name equals name, ASCII case aside.
XML_ELEMENT SVD_Child(XML_ELEMENT element, const char* name);
bool SVD_Attribute(XML_ELEMENT element, const char* name, QString* value);
// The element's own name equals name, ASCII case aside.
bool SVD_IsNamed(XML_ELEMENT element, const char* name);
// The number syntax alone: "+" dropped, a factor letter, "#" binary, C prefixes.
bool SVD_ParseNumber(const QString& text, U64* value);

bool SVD_ReadText(QString* out, XML_ELEMENT element, const char* name);
bool SVD_ReadNumber(U64* out, XML_ELEMENT element, const char* name);
bool SVD_ReadBool(U8* out, XML_ELEMENT element, const char* name);
bool SVD_ReadU32(U32* out, XML_ELEMENT element, const char* name);
bool SVD_ReadAccess(I32* out, XML_ELEMENT element);
void SVD_ReadReadAction(U32* out, XML_ELEMENT element);
void SVD_ReadModifiedWriteValues(U32* out, XML_ELEMENT element);
void SVD_ReadWriteConstraint(WRITE_CONSTRAINT* out, XML_ELEMENT element, U32 width);
bool SVD_ReadBitRange(CField* field, XML_ELEMENT element);
void SVD_ReadEnumeratedValues(CField* field, XML_ELEMENT element);
void SVD_ReadNodeProperties(CNode* node, XML_ELEMENT element);
bool SVD_ParseDimIndex(const QString& text, QStringList* out);
