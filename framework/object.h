// CObject and run-time class information: a class knows its name and its base.
#pragma once
#include "win32/types.h"

// IsDerivedFrom compares these records by address, not by name, and a null m_pBaseClass marks the
// end of the chain.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass *m_pBaseClass;
  BOOL IsDerivedFrom(const CRuntimeClass *base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass *GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass *runtimeClass) const;
  static const CRuntimeClass classCObject;
};

// For example, RUNTIME_CLASS(CObject) yields &CObject::classCObject.
#define RUNTIME_CLASS(className) (&className::class##className)
// Goes inside the class body, and it leaves the access at public for whatever follows.
#define DECLARE_DYNAMIC(className)             \
 public:                                       \
  static const CRuntimeClass class##className; \
  const CRuntimeClass *GetRuntimeClass() const override;
// Goes in one source file per class; the base class needs its own record, which the new record
// links to.
#define IMPLEMENT_DYNAMIC(className, baseClassName)                                                   \
  const CRuntimeClass className::class##className = {#className, static_cast<int>(sizeof(className)), \
                                                     RUNTIME_CLASS(baseClassName)};                   \
  const CRuntimeClass *className::GetRuntimeClass() const { return RUNTIME_CLASS(className); }
