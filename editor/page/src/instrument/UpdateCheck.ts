// The update notice: the maker's version service names the latest version;
// a newer one than the page's own is offered once per page load.
export const PageVersion = "1.0.16";
export const VersionServiceUrl = "https://ondrel.com/api/latest-version.json";
export const AccountPageUrl = "https://ondrel.com/account";

const VersionPattern = /^\d+\.\d+\.\d+$/;

// The "version" of the service's answer when it is a proper x.y.z text.
export function latestVersionOf(answer: unknown): string | null {
  if (typeof answer !== "object" || answer === null) return null;
  const v = (answer as { version?: unknown }).version;
  return typeof v === "string" && VersionPattern.test(v) ? v : null;
}

// True when a is a later version than b (the three numbers in order).
export function isNewerVersion(a: string, b: string): boolean {
  if (!VersionPattern.test(a) || !VersionPattern.test(b)) return false;
  const x = a.split(".").map(Number);
  const y = b.split(".").map(Number);
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] > y[i];
  return false;
}

export type Fetcher = (url: string) => Promise<{ ok: boolean; json(): Promise<unknown> }>;

// The newer version to offer, or null (also for any failure).
export async function checkForUpdate(fetcher: Fetcher): Promise<string | null> {
  try {
    const response = await fetcher(VersionServiceUrl);
    if (!response.ok) return null;
    const latest = latestVersionOf(await response.json());
    return latest !== null && isNewerVersion(latest, PageVersion) ? latest : null;
  } catch {
    return null;
  }
}
