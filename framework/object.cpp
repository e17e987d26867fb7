/*
 * Gives CObject its run-time class record, and tests an object's kind by walking base-class
 * records upward from its own class.
 */
#include "framework/object.h"

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr};

const CRuntimeClass *CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass *base) const {
  // Records are compared by address; the root's null base ends the walk with FALSE.
  for (const CRuntimeClass *walk = this; walk != nullptr; walk = walk->m_pBaseClass) {
    if (walk == base) return TRUE;
  }
  return FALSE;
}

BOOL CObject::IsKindOf(const CRuntimeClass *runtimeClass) const {
  return runtimeClass != nullptr && GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}
