// The publisher's name and contact address shown in the About dialog.
export const PUBLISHER_NAME = "vendaroth";
export const CONTACT_EMAIL = "support@kolve.app";
