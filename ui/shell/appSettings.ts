// Settings of the program shared by the frame's menus and the menu-action events.

/** The product web site that 帮助 → 官方网站 opens. */
export const PRODUCT_WEBSITE_URL = "https://kolve.app/";
