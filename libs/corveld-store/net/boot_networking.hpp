// A compute node's admin networking as the control plane declares it for the node's network boot:
// the stamped specification on its boot record, the vocabulary of NIC tags and extra links that
// the boot policy's declared nodes share with it, and the pool from which enrolling nodes are
// addressed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// A NIC tag that a link provides beyond `admin`, with an optional tag-level MTU.
struct CnNicTag {
  std::string tag;
  std::optional<uint16_t> mtu;
  CORVEL_DESCRIBED;
};

/// A second bond on a declared node, dedicated to tags other than `admin`.
struct DeclaredExtraAggr {
  std::string aggr_name;
  std::string lacp_mode;
  std::vector<std::string> member_macs;
  std::vector<CnNicTag> nic_tags;
  CORVEL_DESCRIBED;
};

/// A dedicated single NIC on a declared node carrying tags other than `admin`.
struct DeclaredExtraNic {
  std::string mac;
  std::vector<CnNicTag> nic_tags;
  CORVEL_DESCRIBED;
};

/// The link aggregation of a node's admin interface.
struct CnAggregation {
  std::string name;
  std::string lacp_mode;
  std::vector<std::string> member_macs;
  CORVEL_DESCRIBED;
};

/// The admin interface of a node, a single NIC or a bond, as its network boot configures it. The
/// admin MAC and address are the boot record's own.
struct NetworkingSpec {
  Ipv4Addr netmask;
  std::optional<Ipv4Addr> gateway;
  std::vector<Ipv4Addr> resolvers;
  std::map<std::string, Ipv4Addr> routes;
  std::optional<std::string> hostname;
  std::optional<std::string> dns_domain;
  std::optional<std::string> datacenter_name;
  std::optional<uint16_t> vlan_id;
  std::optional<uint16_t> mtu;
  std::optional<CnAggregation> aggregation;
  std::vector<CnNicTag> extra_nic_tags;
  std::vector<DeclaredExtraAggr> extra_aggregations;
  std::vector<DeclaredExtraNic> extra_nic_links;
  CORVEL_DESCRIBED;
};

/// The address pool and network settings for automatically enrolled compute nodes.
struct CnBootNetwork {
  Cidr ipv4_block;
  Ipv4Addr provision_start_ipv4;
  Ipv4Addr provision_end_ipv4;
  std::optional<Ipv4Addr> gateway;
  std::vector<Ipv4Addr> resolvers;
  std::optional<std::string> dns_domain;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
