// IPv4 addresses, subnets and DNS labels as the answers form reads them.

/** The address as a 32-bit number, or null when it is not four groups of 0 to 255. */
export function ipv4(text: string): number | null {
  const groups = text.trim().split(".");
  if (groups.length !== 4 || !groups.every((group) => /^\d{1,3}$/.test(group) && Number(group) <= 255)) return null;
  return groups.reduce((value, group) => value * 256 + Number(group), 0);
}

export function formatIpv4(value: number): string {
  return [24, 16, 8, 0].map((shift) => Math.floor(value / 2 ** shift) % 256).join(".");
}

/** The network address of `address` under a prefix of `prefix` bits. */
export function networkOf(address: number, prefix: number): number {
  const size = 2 ** (32 - prefix);
  return Math.floor(address / size) * size;
}

/** A whole number in [low, high] written in digits alone, or null. */
export function wholeIn(text: string, low: number, high: number): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= low && value <= high ? value : null;
}

export function isLabel(text: string): boolean {
  return /^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$/.test(text);
}

export function isDnsName(text: string): boolean {
  return text.length <= 253 && text.split(".").every((part) => isLabel(part.toLowerCase()));
}

export const addressMessage = (item: string) =>
  `"${item}" is not an IPv4 address. Four numbers from 0 to 255, for example 192.0.2.10.`;

/** The problem of a subnet's text, or "" when it is a subnet itself. */
export function subnetProblem(text: string, example: string): string {
  const trimmed = text.trim();
  const [address, prefix, ...rest] = trimmed.split("/");
  const value = ipv4(address ?? "");
  if (value === null || rest.length > 0 || !/^\d{1,2}$/.test(prefix ?? ""))
    return `"${trimmed}" is not a subnet. An IPv4 address and a prefix length, for example ${example}.`;
  const bits = Number(prefix);
  if (bits < 8 || bits > 30) return "The prefix length is a number from 8 to 30.";
  const network = networkOf(value, bits);
  if (network !== value)
    return `${trimmed} is an address inside ${formatIpv4(network)}/${bits}. Enter the subnet itself.`;
  return "";
}

/** A subnet's network address and prefix, when the text is one. */
export function parseSubnet(text: string): { network: number; prefix: number } | null {
  const [address, prefix, ...rest] = text.trim().split("/");
  const value = ipv4(address ?? "");
  if (value === null || rest.length > 0 || !/^\d{1,2}$/.test(prefix ?? "")) return null;
  const bits = Number(prefix);
  if (bits < 1 || bits > 32) return null;
  return { network: networkOf(value, bits), prefix: bits };
}

/** Lists are typed as text: split at white space and commas, empty items dropped. */
export function listOf(text: string): string[] {
  return text.split(/[\s,]+/).filter((item) => item !== "");
}
