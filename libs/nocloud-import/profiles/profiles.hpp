// Every vendor's profile, for `lookup`.
#pragma once

#include "nocloud-import/profiles/alma.hpp"
#include "nocloud-import/profiles/alpine.hpp"
#include "nocloud-import/profiles/arch.hpp"
#include "nocloud-import/profiles/centosstream.hpp"
#include "nocloud-import/profiles/debian.hpp"
#include "nocloud-import/profiles/fedora.hpp"
#include "nocloud-import/profiles/freebsd.hpp"
#include "nocloud-import/profiles/omnios.hpp"
#include "nocloud-import/profiles/openbsd.hpp"
#include "nocloud-import/profiles/opensuse.hpp"
#include "nocloud-import/profiles/oracle.hpp"
#include "nocloud-import/profiles/rocky.hpp"
#include "nocloud-import/profiles/talos.hpp"
#include "nocloud-import/profiles/ubuntu.hpp"
#include "nocloud-import/profiles/vesprix.hpp"
