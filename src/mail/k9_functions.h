#pragma once
// The ten entry points of the mail-gateway library, in the order they are
// looked up, and the optional sending call that carries a Message-ID.
#include "platform/system/shared_library.h"
#include "vesta/agentk9.h"

struct TK9Functions {
  NactiZmenyVeSchrance_t NactiZmenyVeSchrance = nullptr;
  PotvrdPreneseniZmenVeSchrance_t PotvrdPreneseniZmenVeSchrance = nullptr;
  RychlyTestZmenVeSchrankach_t RychlyTestZmenVeSchrankach = nullptr;
  NactiZmenyVeSchrankach_t NactiZmenyVeSchrankach = nullptr;
  PotvrdPreneseniZmenVeSchrankach_t PotvrdPreneseniZmenVeSchrankach = nullptr;
  PosliStavovouZpravu_t PosliStavovouZpravu = nullptr;
  InicializaceK9Komunikace_t InicializaceK9Komunikace = nullptr;
  DeInicializaceK9Komunikace_t DeInicializaceK9Komunikace = nullptr;
  SetDebugLevel_t SetDebugLevel = nullptr;
  ZastavAkci_t ZastavAkci = nullptr;
  // Optional: null when the library lacks it, and PosliStavovouZpravu
  // sends instead.
  PosliStavovouZpravuId_t PosliStavovouZpravuId = nullptr;
};

// Looks the ten names up in order; stops at the first one missing. The
// optional name is looked up as well.
inline bool LookUpK9Functions(TSharedLibrary& library, TK9Functions& f) {
  library.LookUpOptional("PosliStavovouZpravuId", f.PosliStavovouZpravuId);
  return library.LookUp("NactiZmenyVeSchrance", f.NactiZmenyVeSchrance) &&
         library.LookUp("PotvrdPreneseniZmenVeSchrance", f.PotvrdPreneseniZmenVeSchrance) &&
         library.LookUp("RychlyTestZmenVeSchrankach", f.RychlyTestZmenVeSchrankach) &&
         library.LookUp("NactiZmenyVeSchrankach", f.NactiZmenyVeSchrankach) &&
         library.LookUp("PotvrdPreneseniZmenVeSchrankach", f.PotvrdPreneseniZmenVeSchrankach) &&
         library.LookUp("PosliStavovouZpravu", f.PosliStavovouZpravu) &&
         library.LookUp("InicializaceK9Komunikace", f.InicializaceK9Komunikace) &&
         library.LookUp("DeInicializaceK9Komunikace", f.DeInicializaceK9Komunikace) &&
         library.LookUp("SetDebugLevel", f.SetDebugLevel) && library.LookUp("ZastavAkci", f.ZastavAkci);
}
