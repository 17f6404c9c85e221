// The program's logo, shared by the home page, the About dialog and the update dialog.
import logoUrl from "./assets/logo.png";

export const LOGO_URL: string = logoUrl;
