// What the signup tests share: a checked store with two silos, "acme" and "other", where signup
// is on by default.
#pragma once

#include "corveld-store/contract/settings_store.hpp"
#include "corveld-store/contract/signup_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {

class SignupTest : public StoreTest {
 protected:
  void SetUp() override {
    silo = tenancy.create_silo({.name = "acme"}).value();
    other_silo = tenancy.create_silo({.name = "other"}).value();
    Settings open = store.settings().get_settings().value();
    open.signup_enabled_default = true;
    store.settings().put_settings(open).value();
  }

  SignupStore& signup = store.signup();
  TenancyStore& tenancy = store.tenancy();
  Silo silo, other_silo;
};

}  // namespace corvel::store::mem
