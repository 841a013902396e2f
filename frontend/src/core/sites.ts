// The product's fixed addresses: settings of this build, kept in one place.
export const PRODUCT_SITE = "https://brambleway.org";
export const CODE_SITE = "https://github.com/brambleway";
export const SOURCE_REPOSITORY = `${CODE_SITE}/brambleway`;
export const DISCUSSION_FORUM = `${SOURCE_REPOSITORY}/discussions`;
export const TRANSLATIONS_REPOSITORY = `${CODE_SITE}/brambleway-i18n`;
export const FEEDBACK_EMAIL = "feedback@brambleway.org";
// The Chinese users' chat group and the server of its two contact pictures.
export const CHINESE_CHAT_GROUP = "000000000";
export const RELEASE_SERVER = "https://releases.brambleway.app";
