// Services of later parts of the program that the frame calls: the update
// client and opening links outside. The update client installs itself here
// when it is built; until then the update calls do nothing.
import { invoke } from "../platform";

export interface UpdateService {
  init(): void;
  check(manual: boolean): void;
}

let updates: UpdateService = { init() {}, check() {} };

export function setUpdateService(service: UpdateService): void {
  updates = service;
}

export function updateService(): UpdateService {
  return updates;
}

/** Opens a web or mail link in the system's default program; failures are ignored. */
export function openExternalUrl(url: string): void {
  invoke("open_url", { url }).catch(() => {});
}
