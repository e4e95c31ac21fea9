// Build settings of the page. The native build writes its own values into this file when it
// embeds the front end; these defaults belong to the reserved .example domain.

/** Address the about dialog's link opens in the default browser. */
export const vendorSiteUrl = 'https://tidewell.example/';

/** Host name shown as that link's text. */
export const vendorSiteHost = 'tidewell.example';
